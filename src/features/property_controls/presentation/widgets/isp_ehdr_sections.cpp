/*
 * Builds the eHDR part of the ISP panel in two forms, an inert grey section and a live one driven
 * by the camera's ehdrMode. The live widget listens to the selected camera and to the mode. Both
 * callbacks end in refresh(), which decides which form is visible and gives the switch a new
 * configuration. A flip of the switch goes through writeMode() to the property notifier, and
 * refresh() later reads the mode back from there. Each form is created when first needed and
 * afterwards hidden or shown, not rebuilt.
 */
#include "features/property_controls/presentation/widgets/isp_ehdr_sections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/platform/async.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/widgets/isp_ehdr_range_slider.h"
#include "kovirasdk/ky_enums.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/common/animated_switch.h"
#include "presentation/widgets/common/expandable_section.h"

namespace kv {

namespace {

constexpr int kSwitchGap = 12;
constexpr int kRowsGap = 16;
const QString kTitle = QStringLiteral("eHDR");
const QString kExposureTitle = QStringLiteral("eHDR Exposure");
const QString kRatioTitle = QStringLiteral("eHDR Ratio");

// "Disable", the switch, "Enable".
QWidget* switchRow(AnimatedSwitch* control, QLabel* labels[2], const TextStyle& style, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kSwitchGap);
  const QString texts[2] = {QStringLiteral("Disable"), QStringLiteral("Enable")};
  for (int i = 0; i < 2; ++i) {
    labels[i] = new QLabel(texts[i], row);
    labels[i]->setFont(style.font());
    labels[i]->setStyleSheet(QStringLiteral("color: %1;").arg(style.color.name(QColor::HexArgb)));
  }
  // The switch is created without a parent. From here the row owns it and deletes it along with
  // the labels.
  control->setParent(row);
  layout->addWidget(labels[0]);
  layout->addWidget(control);
  layout->addWidget(labels[1]);
  layout->addStretch(1);
  return row;
}

// Installs the layout on the widget itself, so widget->layout() is set afterwards. The live
// section relies on this when it adds its parts through layout().
QVBoxLayout* startColumn(QWidget* widget) {
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  return column;
}

}  // namespace

IspEhdrDisabledSection::IspEhdrDisabledSection(bool initiallyExpanded, QWidget* parent) : QWidget(parent) {
  auto* content = new QWidget();
  QVBoxLayout* column = startColumn(content);
  // Neither onChanged nor onTap is set, so this switch has nothing to call and cannot write a
  // mode.
  AnimatedSwitch::Config config;
  config.value = false;
  config.styleFor = greySwitchStyle;
  switch_ = new AnimatedSwitch(std::move(config));
  column->addWidget(
      switchRow(switch_, labels_, ControlModeTheme::contentStyle().withColor(argb(colors::kDisabled)), content));
  column->addSpacing(kRowsGap);
  rows_[0] = new IspEhdrStaticRow(kExposureTitle, IspEhdrStaticRow::endFor(IspPropertyType::ehdrExposureMinNumber),
                                  IspEhdrStaticRow::unsupportedLook(), content);
  rows_[1] = new IspEhdrStaticRow(kRatioTitle, IspEhdrStaticRow::endFor(IspPropertyType::ehdrRatioMin),
                                  IspEhdrStaticRow::unsupportedLook(), content);
  column->addWidget(rows_[0]);
  column->addWidget(rows_[1]);

  auto* layout = startColumn(this);
  section_ = new ExpandableSection(kTitle, content, initiallyExpanded, ControlModeTheme::subtitleStyle());
  layout->addWidget(section_);
}

IspEhdrExpandableControlSection::IspEhdrExpandableControlSection(CameraEntity camera, QWidget* parent)
    : QWidget(parent), camera_(std::move(camera)) {
  // Must come before refresh(), which adds the fallback or the live section to this layout.
  startColumn(this);
  auto& root = ProviderContainer::root();
  // The QPointer becomes null once the widget is destroyed, so a late notification returns without
  // touching it.
  QPointer<IspEhdrExpandableControlSection> self(this);
  subscriptions_.push_back(root.listen(selectedCameraProvider, [self]() {
    if (!self) return;
    // The same camera with newer fields (initialised, streaming): the switch follows them.
    const std::optional<CameraEntity> main = ProviderContainer::root().read(selectedCameraProvider)->camera();
    // Devices are matched by path. When another camera is selected, camera_ stays as it is and the
    // section remains bound to its own device.
    if (main && main->devicePath() == self->camera_.devicePath()) self->camera_ = *main;
    self->refresh();
  }));
  subscriptions_.push_back(root.listen(propertyProvider(ispKey(camera_, IspPropertyType::ehdrMode)), [self]() {
    if (self) self->refresh();
  }));
  // Shows the present state at once, without waiting for a first notification.
  refresh();
}

bool IspEhdrExpandableControlSection::isCameraInitialized() const { return camera_.isInitialized(); }

// Shows exactly one of the two forms. Since it may run on any camera or mode notification, it
// creates a form at most once and is otherwise repeatable.
void IspEhdrExpandableControlSection::refresh() {
  auto holder = std::dynamic_pointer_cast<IspPropertyNotifier>(
      ProviderContainer::root().read(propertyProvider(ispKey(camera_, IspPropertyType::ehdrMode))));
  // The cast gives null if the provider holds another kind of notifier. That case is treated like
  // a mode that has no value yet.
  if (!holder || !holder->state().property) {
    if (!fallback_) {
      fallback_ = new IspEhdrDisabledSection(true, this);
      layout()->addWidget(fallback_);
    }
    fallback_->show();
    if (section_) section_->hide();
    return;
  }
  // switch_ and sliders_ are null until the section is built, and the code below uses them
  // unchecked.
  if (!section_) buildSection();
  if (fallback_) fallback_->hide();
  section_->show();

  // Any value but enable reads as disable.
  const bool on = holder->state().property->value() == value(KyEhdrMode::enable);
  AnimatedSwitch::Config config;
  config.value = on;
  // The configuration starts empty on each refresh, so a camera that is not initialised leaves the
  // switch showing the mode but without callbacks.
  if (isCameraInitialized()) {
    QPointer<IspEhdrExpandableControlSection> self(this);
    config.onChanged = [self](bool next) {
      if (self) self->writeMode(next);
    };
    // A tap carries no value, so it captures the state of this refresh: with the mode on, on is
    // true and the tap writes disable. The next refresh replaces the closure with a current one.
    config.onTap = [self, on]() {
      if (self) self->writeMode(!on);
    };
  }
  switch_->setConfig(std::move(config));
  for (IspEhdrRangeSlider* slider : sliders_) slider->setRangeEnabled(on);
}

// Leaves the switch unconfigured and both sliders disabled. refresh() calls it once and sets their
// real state right after.
void IspEhdrExpandableControlSection::buildSection() {
  auto* content = new QWidget();
  QVBoxLayout* column = startColumn(content);
  switch_ = new AnimatedSwitch(AnimatedSwitch::Config{});
  // The array only receives the label pointers from switchRow(). The labels themselves belong to
  // the row and outlive this function.
  QLabel* labels[2];
  column->addWidget(switchRow(switch_, labels, ControlModeTheme::contentStyle(), content));
  column->addSpacing(kRowsGap);
  sliders_[0] = new IspEhdrRangeSlider(camera_, IspPropertyType::ehdrExposureMinNumber,
                                       IspPropertyType::ehdrExposureMaxNumber, kExposureTitle, false, content);
  sliders_[1] = new IspEhdrRangeSlider(camera_, IspPropertyType::ehdrRatioMin, IspPropertyType::ehdrRatioMax,
                                       kRatioTitle, false, content);
  column->addWidget(sliders_[0]);
  column->addWidget(sliders_[1]);
  section_ = new ExpandableSection(kTitle, content, true, ControlModeTheme::subtitleStyle());
  layout()->addWidget(section_);
}

// Looks the notifier up again at the time of the write. If none of the ISP kind is there, the
// request is dropped.
void IspEhdrExpandableControlSection::writeMode(bool on) {
  auto holder = std::dynamic_pointer_cast<IspPropertyNotifier>(
      ProviderContainer::root().read(propertyProvider(ispKey(camera_, IspPropertyType::ehdrMode))));
  if (holder) spawn(holder->updateValue(value(on ? KyEhdrMode::enable : KyEhdrMode::disable)));
}

}  // namespace kv
