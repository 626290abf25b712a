/*
 * Assembles a control section as a single column inside an expandable frame. The base class fixes
 * the order of the parts and asks virtual methods for the flags, the subtitle, the toggle and the
 * sliders; the unified subclass answers from constructor arguments and two optional strategies.
 * The column is filled once, so later changes have to come from the child widgets themselves.
 */
#include "features/property_controls/presentation/widgets/unified_expandable_control_section.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/platform/state/provider.h"
#include "features/property_controls/presentation/strategies/mode_toggle_strategies.h"
#include "features/property_controls/presentation/strategies/property_slider_strategies.h"
#include "features/property_controls/presentation/widgets/isp_enum_dropdowns.h"
#include "presentation/widgets/common/expandable_section.h"
#include "presentation/widgets/common/text_views.h"

namespace kv {

namespace {

constexpr int kGap = 16;
constexpr int kSubtitleIndent = 35;
constexpr int kDropdownRightPadding = 170;

// Gap, then each dropdown followed by a gap, padded 170 on the right.
QWidget* dropdownColumn(const std::vector<IspEnumDropdown*>& dropdowns, QWidget* parent) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, kDropdownRightPadding, 0);
  layout->setSpacing(0);
  layout->addSpacing(kGap);
  for (IspEnumDropdown* dropdown : dropdowns) {
    // The factories are called without a parent, so the column takes ownership here.
    dropdown->setParent(column);
    layout->addWidget(dropdown);
    // Two dropdowns therefore give three gaps, 48 pixels in total, counting the one above the
    // first.
    layout->addSpacing(kGap);
  }
  return column;
}

}  // namespace

BaseExpandableControlSection::BaseExpandableControlSection(QString title, CameraEntity camera, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), camera_(std::move(camera)) {}

// Calls pure virtual methods, so it can't run from the base constructor, where the subclass part
// doesn't exist yet.
void BaseExpandableControlSection::buildSection() {
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  if (isImageAdjust()) {
    auto* line = new QWidget(content_);
    auto* indent = new QHBoxLayout(line);
    indent->setContentsMargins(kSubtitleIndent, 0, 0, 0);
    auto* subtitle = new ElidedLabel(getSubtitleText(), ControlModeTheme::contentStyle(), line);
    subtitle->setObjectName(QStringLiteral("sectionSubtitle"));
    indent->addWidget(subtitle);
    column->addWidget(line);
    column->addSpacing(kGap);
  }
  // A null toggle leaves neither a widget nor a gap in the column.
  if (QWidget* toggle = buildModeToggle(content_)) column->addWidget(toggle, 0, Qt::AlignLeft);
  for (QWidget* view : buildPropertySliders(content_)) {
    view->setParent(content_);
    column->addWidget(view);
  }
  // Both flags are needed: an Image Adjust section outside ISP mode has the subtitle but no
  // dropdowns. This test and the next are independent, so a section with all three flags set would
  // get both dropdown columns.
  if (isImageAdjust() && isIspMode()) {
    column->addWidget(
        dropdownColumn({IspEnumDropdown::filter(camera_), IspEnumDropdown::flickMode(camera_)}, content_));
  }
  if (isRegionOfInterest() && isIspMode()) {
    column->addWidget(dropdownColumn({IspEnumDropdown::flipMode(camera_)}, content_));
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  section_ = new ExpandableSection(title_, content_, true, ControlModeTheme::subtitleStyle(), 18, {}, this);
  layout->addWidget(section_);
}

UnifiedExpandableControlSection::UnifiedExpandableControlSection(
    QString title, CameraEntity camera, std::shared_ptr<const ModeToggleStrategy> modeToggleStrategy,
    std::shared_ptr<const PropertySliderStrategy> propertySliderStrategy, bool isIspMode, bool isImageAdjust,
    bool isRegionOfInterest, std::optional<QString> subtitle, bool showRangeLabels, QWidget* parent)
    : BaseExpandableControlSection(std::move(title), std::move(camera), parent),
      modeToggleStrategy_(std::move(modeToggleStrategy)),
      propertySliderStrategy_(std::move(propertySliderStrategy)),
      isIspMode_(isIspMode),
      isImageAdjust_(isImageAdjust),
      isRegionOfInterest_(isRegionOfInterest),
      subtitle_(std::move(subtitle)),
      showRangeLabels_(showRangeLabels) {
  // Must stay last: the build reads the strategies, flags and subtitle initialized above.
  buildSection();
}

QString UnifiedExpandableControlSection::getSubtitleText() const {
  // Only an absent subtitle gives the default; an empty string that was passed in is kept as it
  // is.
  return subtitle_.value_or(QString::fromLatin1(kDefaultSubtitle));
}

QWidget* UnifiedExpandableControlSection::buildModeToggle(QWidget* parent) {
  // A section without a toggle strategy is valid; the null result makes buildSection skip the
  // toggle.
  if (!modeToggleStrategy_) return nullptr;
  return modeToggleStrategy_->buildModeToggle(ProviderContainer::root(), camera(), parent);
}

std::vector<QWidget*> UnifiedExpandableControlSection::buildPropertySliders(QWidget* parent) {
  // Likewise, no slider strategy means an empty list, and the loop in buildSection adds nothing.
  if (!propertySliderStrategy_) return {};
  return propertySliderStrategy_->buildPropertySliders(camera(), showRangeLabels_, parent);
}

}  // namespace kv
