/*
 * Builds the widgets that the layout places in its sections, using factories that callers register
 * at run time. Setters write into one process-wide store, and the create functions look there
 * first, then fall back to a built-in widget for certain sections. A replaced factory affects
 * later create calls only, since widgets already made are not tracked here.
 */
#include "presentation/widgets/layout/layout_view_factories.h"

#include <QWidget>
#include <map>

#include "presentation/widgets/common/expandable_section.h"
#include "presentation/widgets/content/streaming_format_content.h"

namespace kv {

namespace {

struct LayoutFactories {
  std::map<SectionType, LayoutViewFactories::Factory> content;
  std::map<SectionType, LayoutViewFactories::Factory> extras;
  LayoutViewFactories::Factory cameraInformation;
};

// Built on first use, so it exists however early a setter runs.
LayoutFactories& layoutFactories() {
  static LayoutFactories all;
  return all;
}

}  // namespace

void LayoutViewFactories::setSectionContent(SectionType section, Factory factory) {
  // An empty factory is erased, never stored: the create function calls what it finds unchecked,
  // and calling an empty std::function throws.
  if (factory) {
    layoutFactories().content[section] = std::move(factory);
  } else {
    layoutFactories().content.erase(section);
  }
}

QWidget* LayoutViewFactories::createSectionContent(SectionType section, QWidget* parent) {
  auto it = layoutFactories().content.find(section);
  if (it != layoutFactories().content.end()) return it->second(parent);
  if (section == SectionType::streamingFormat) return new StreamingFormatContent(parent);
  return new QWidget(parent);
}

void LayoutViewFactories::setSectionExtras(SectionType section, Factory factory) {
  if (factory) {
    layoutFactories().extras[section] = std::move(factory);
  } else {
    layoutFactories().extras.erase(section);
  }
}

QWidget* LayoutViewFactories::createSectionExtras(SectionType section, QWidget* parent) {
  auto it = layoutFactories().extras.find(section);
  if (it != layoutFactories().extras.end()) return it->second(parent);
  if (section == SectionType::ospProfileSettings) {
    // The on-sensor-profile hint: an info icon that explains the abbreviation in a box drawn in
    // the window while the pointer rests on it.
    auto* hint = CustomHoverTooltip::ospTooltip(parent);
    hint->setAccessibleName("OSP: On Sensor Profile");
    return hint;
  }
  // Unlike section content, extras can be null, so the caller must check before placing the
  // result.
  return nullptr;
}

void LayoutViewFactories::setCameraInformation(Factory factory) {
  layoutFactories().cameraInformation = std::move(factory);
}

QWidget* LayoutViewFactories::createCameraInformation(QWidget* parent) {
  if (layoutFactories().cameraInformation) return layoutFactories().cameraInformation(parent);
  return new QWidget(parent);
}

void LayoutViewFactories::reset() { layoutFactories() = LayoutFactories{}; }

}  // namespace kv
