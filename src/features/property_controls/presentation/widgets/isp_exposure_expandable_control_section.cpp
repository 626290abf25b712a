/*
 * Swaps the controls of the Exposure section as the camera's exposure mode changes. The mode's
 * provider notifies refresh(), which maps the mode to one of three contents and rebuilds only when
 * that content differs from the one on screen. The section frame with its mode toggle is kept
 * between the two known-mode contents, and just the part below the toggle is replaced. Losing the
 * mode value removes the whole frame and leaves the unit row alone.
 */
#include "features/property_controls/presentation/widgets/isp_exposure_expandable_control_section.h"

#include <QPointer>
#include <QVBoxLayout>

#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/widgets/exposure_time_control.h"
#include "features/property_controls/presentation/widgets/isp_exposure_range_slider.h"
#include "features/property_controls/presentation/widgets/unified_property_slider.h"
#include "features/property_controls/presentation/widgets/unit_display_dropdown.h"
#include "kovirasdk/ky_enums.h"
#include "presentation/widgets/common/expandable_section.h"

namespace kv {

namespace {

constexpr int kExposureSectionGap = 16;

}  // namespace

IspExposureExpandableControlSection::IspExposureExpandableControlSection(CameraEntity camera, QWidget* parent)
    : QWidget(parent), camera_(std::move(camera)) {
  // Has to exist before refresh(), because both show functions add their widgets through layout().
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QPointer<IspExposureExpandableControlSection> self(this);
  modeSubscription_ =
      ProviderContainer::root().listen(propertyProvider(ispKey(camera_, IspPropertyType::exposureMode)), [self]() {
        if (self) self->refresh();
      });
  refresh();
}

void IspExposureExpandableControlSection::refresh() {
  auto holder = std::dynamic_pointer_cast<IspPropertyNotifier>(
      ProviderContainer::root().read(propertyProvider(ispKey(camera_, IspPropertyType::exposureMode))));
  if (!holder || !holder->state().property) {
    // content_ starts as unitRowOnly although nothing has been built. Without the built_ test the
    // first refresh would see no change and leave the widget empty.
    if (!built_ || content_ != Content::unitRowOnly) showUnitRowOnly();
    return;
  }
  const KyAeModeStatus mode = kyAeModeStatusFromValue(holder->state().property->value());
  // Every status other than autoExp leads to the time and gain controls.
  const Content next = mode == KyAeModeStatus::autoExp ? Content::automaticExposure : Content::exposureTimeAndGain;
  // AGC and Manual share their controls: only a change of the content swaps widgets.
  if (!built_ || next != content_) showSection(next);
}

// Called when nothing is built or another content is shown, so no standalone unit row exists that
// the new one would displace unfreed.
void IspExposureExpandableControlSection::showUnitRowOnly() {
  delete section_;
  section_ = nullptr;
  // These pointers refer to widgets inside the section, so they are cleared together with it.
  toggle_ = nullptr;
  modePart_ = nullptr;
  rangeSlider_ = nullptr;
  timeControl_ = nullptr;
  gainSlider_ = nullptr;
  unitRow_ = new UnitDisplayDropdown(camera_, this);
  layout()->addWidget(unitRow_);
  content_ = Content::unitRowOnly;
  built_ = true;
}

// Builds the frame on the first call after the unit row, then replaces modePart_ alone. Keeping
// the frame means the toggle survives a mode change and the section keeps its expanded state.
void IspExposureExpandableControlSection::showSection(Content content) {
  if (!section_) {
    // Without a section, unitRow_ is either null or the standalone row. The section's own unit row
    // is created further down, if needed.
    delete unitRow_;
    unitRow_ = nullptr;
    auto* column = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    toggle_ = strategy_.buildModeToggle(ProviderContainer::root(), camera_, column);
    // The strategy may return no toggle, in which case the gap is still added.
    if (toggle_) columnLayout->addWidget(toggle_, 0, Qt::AlignLeft);
    columnLayout->addSpacing(kExposureSectionGap);
    section_ = new ExpandableSection(QStringLiteral("Exposure"), column, true, ControlModeTheme::subtitleStyle(), 18,
                                     {}, this);
    layout()->addWidget(section_);
  }
  QWidget* column = section_->child();
  // Deleting the container also deletes the controls in it, so their pointers are reset next.
  // Going from Auto to AGC, for example, drops the unit row and the limits slider and leaves both
  // pointers null.
  delete modePart_;
  unitRow_ = nullptr;
  rangeSlider_ = nullptr;
  timeControl_ = nullptr;
  gainSlider_ = nullptr;
  modePart_ = new QWidget(column);
  auto* part = new QVBoxLayout(modePart_);
  part->setContentsMargins(0, 0, 0, 0);
  part->setSpacing(0);
  if (content == Content::automaticExposure) {
    unitRow_ = new UnitDisplayDropdown(camera_, modePart_);
    part->addWidget(unitRow_);
    rangeSlider_ = new IspExposureRangeSlider(camera_, modePart_);
    part->addWidget(rangeSlider_);
  } else {
    timeControl_ = new ExposureTimeControl(camera_, modePart_);
    part->addWidget(timeControl_);
    part->addSpacing(kExposureSectionGap);
    gainSlider_ = UnifiedPropertySlider::isp(camera_, IspPropertyType::exposureGain, true, modePart_);
    part->addWidget(gainSlider_);
  }
  column->layout()->addWidget(modePart_);
  content_ = content;
  built_ = true;
}

}  // namespace kv
