#pragma once

// Views of other features that the content area shows: the main camera preview beside the
// section columns, and the grid of the Simulation tab. Without a factory the place stays empty.

#include <functional>

class QWidget;

namespace kv {

class ContentViewFactories {
 public:
  using Factory = std::function<QWidget*(QWidget* parent)>;
  static void setCameraPreview(Factory factory);
  static QWidget* createCameraPreview(QWidget* parent);
  static void setSimulationContent(Factory factory);
  static QWidget* createSimulationContent(QWidget* parent);
  static void reset();
};

}  // namespace kv
