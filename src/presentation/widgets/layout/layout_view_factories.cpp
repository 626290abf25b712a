#include "presentation/widgets/layout/layout_view_factories.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>
#include <map>

#include "core/widgets/svg_helper.h"
#include "presentation/widgets/content/streaming_format_content.h"

namespace kv {

namespace {

struct Factories {
  std::map<SectionType, LayoutViewFactories::Factory> content;
  std::map<SectionType, LayoutViewFactories::Factory> extras;
  LayoutViewFactories::Factory cameraInformation;
};

Factories& factories() {
  static Factories all;
  return all;
}

// The on-sensor-profile hint: an info icon that explains the abbreviation on hover.
QWidget* ospHint(QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  auto* icon = SvgHelper::loadSvg("info", QColor(Qt::white), 20, 20)->createWidget(holder);
  icon->setFixedSize(20, 20);
  row->addWidget(icon, 0, Qt::AlignVCenter);
  holder->setToolTip("OSP: On Sensor Profile");
  holder->setAccessibleName("OSP: On Sensor Profile");
  return holder;
}

}  // namespace

void LayoutViewFactories::setSectionContent(SectionType section, Factory factory) {
  if (factory) {
    factories().content[section] = std::move(factory);
  } else {
    factories().content.erase(section);
  }
}

QWidget* LayoutViewFactories::createSectionContent(SectionType section, QWidget* parent) {
  auto it = factories().content.find(section);
  if (it != factories().content.end()) return it->second(parent);
  if (section == SectionType::streamingFormat) return new StreamingFormatContent(parent);
  return new QWidget(parent);
}

void LayoutViewFactories::setSectionExtras(SectionType section, Factory factory) {
  if (factory) {
    factories().extras[section] = std::move(factory);
  } else {
    factories().extras.erase(section);
  }
}

QWidget* LayoutViewFactories::createSectionExtras(SectionType section, QWidget* parent) {
  auto it = factories().extras.find(section);
  if (it != factories().extras.end()) return it->second(parent);
  if (section == SectionType::ospProfileSettings) return ospHint(parent);
  return nullptr;
}

void LayoutViewFactories::setCameraInformation(Factory factory) { factories().cameraInformation = std::move(factory); }

QWidget* LayoutViewFactories::createCameraInformation(QWidget* parent) {
  if (factories().cameraInformation) return factories().cameraInformation(parent);
  return new QWidget(parent);
}

void LayoutViewFactories::reset() { factories() = Factories{}; }

}  // namespace kv
