#pragma once

// The views of other features that the layout places: the content panel and the title extras of
// each section, and the camera information panel at the top of the first column. A feature
// installs its factory once at start-up; without one the place stays empty.

#include <functional>

#include "presentation/models/layout_models.h"

class QWidget;

namespace kv {

class LayoutViewFactories {
 public:
  using Factory = std::function<QWidget*(QWidget* parent)>;

  // nullptr restores the default (the streaming format panel for its section, else an empty body).
  static void setSectionContent(SectionType section, Factory factory);
  static QWidget* createSectionContent(SectionType section, QWidget* parent);

  // The row in the title bar (nothing by default, the on-sensor-profile hint for its section).
  static void setSectionExtras(SectionType section, Factory factory);
  static QWidget* createSectionExtras(SectionType section, QWidget* parent);

  // nullptr: an empty panel.
  static void setCameraInformation(Factory factory);
  static QWidget* createCameraInformation(QWidget* parent);

  // Drops every installed factory.
  static void reset();
};

}  // namespace kv
