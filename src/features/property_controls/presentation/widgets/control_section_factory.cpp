/*
 * Assembles sections by pairing a camera with two strategy objects, one for the mode toggle and
 * one for the sliders, and a few display flags. All but the ISP exposure and eHDR sections go
 * through unified(), which hands these parts to a UnifiedExpandableControlSection. Strategies are
 * created anew in each call, so two sections never share one made here.
 */
#include "features/property_controls/presentation/widgets/control_section_factory.h"

#include <memory>

#include "features/property_controls/presentation/strategies/mode_toggle_strategies.h"
#include "features/property_controls/presentation/strategies/property_slider_strategies.h"
#include "features/property_controls/presentation/widgets/isp_ehdr_sections.h"
#include "features/property_controls/presentation/widgets/isp_exposure_expandable_control_section.h"
#include "features/property_controls/presentation/widgets/unified_expandable_control_section.h"

namespace kv {

namespace {

// The first three titles serve both the live and the placeholder sections, so a heading stays the
// same when a camera is selected.
const QString kWhiteBalance = QStringLiteral("White Balance");
const QString kExposure = QStringLiteral("Exposure");
const QString kImageAdjust = QStringLiteral("Image Adjust");
const QString kRegionOfInterest = QStringLiteral("Region of Interest");

// Names the flags at the call site, where a row of bare bools would be easy to mix up. Callers set
// what they need and the rest stay false; designated initialisers must follow the order of
// declaration here.
struct SectionFlags {
  bool isIspMode = false;
  bool isImageAdjust = false;
  bool isRegionOfInterest = false;
  bool showRangeLabels = false;
};

// The one place that knows the constructor's long argument list. The strategies are taken by value
// and moved on, so the section receives the caller's reference without another count. The
// std::nullopt is the same for every section built here.
UnifiedExpandableControlSection* unified(const QString& title, const CameraEntity& camera,
                                         std::shared_ptr<const ModeToggleStrategy> toggle,
                                         std::shared_ptr<const PropertySliderStrategy> sliders, SectionFlags flags,
                                         QWidget* parent) {
  return new UnifiedExpandableControlSection(title, camera, std::move(toggle), std::move(sliders), flags.isIspMode,
                                             flags.isImageAdjust, flags.isRegionOfInterest, std::nullopt,
                                             flags.showRangeLabels, parent);
}

// Gives the placeholders two toggle labels to show without asking a camera for its modes.
std::shared_ptr<const ModeToggleStrategy> autoManualPlaceholder() {
  return std::make_shared<DisabledModeToggleStrategy>(std::vector<QString>{"Auto", "Manual"});
}

}  // namespace

// The toggle is tied to the single white balance property, while the sliders come from the whole
// group.
UnifiedExpandableControlSection* ControlSectionFactory::createUvcWhiteBalanceSection(const CameraEntity& camera,
                                                                                     QWidget* parent) {
  return unified(kWhiteBalance, camera, std::make_shared<UvcModeToggleStrategy>(UvcPropertyType::whiteBalance),
                 std::make_shared<UvcPropertySliderStrategy>(UvcPropertyGroup::whiteBalance), {.showRangeLabels = true},
                 parent);
}

// Here the toggle works on the exposure group, not on one property as for white balance.
UnifiedExpandableControlSection* ControlSectionFactory::createUvcExposureSection(const CameraEntity& camera,
                                                                                 QWidget* parent) {
  return unified(kExposure, camera, std::make_shared<UvcGroupModeToggleStrategy>(UvcPropertyGroup::exposure),
                 std::make_shared<UvcPropertySliderStrategy>(UvcPropertyGroup::exposure), {.showRangeLabels = true},
                 parent);
}

// Without a mode to switch, the section gets the strategy for no toggle instead of a null pointer.
// Range labels stay off, as that flag is not set.
UnifiedExpandableControlSection* ControlSectionFactory::createUvcImageAdjustSection(const CameraEntity& camera,
                                                                                    QWidget* parent) {
  return unified(kImageAdjust, camera, std::make_shared<NoModeToggleStrategy>(),
                 std::make_shared<UvcPropertySliderStrategy>(UvcPropertyGroup::imageAdjust), {.isImageAdjust = true},
                 parent);
}

// The toggle strategy takes no argument, unlike its UVC counterpart; only the sliders are chosen
// by group.
UnifiedExpandableControlSection* ControlSectionFactory::createIspWhiteBalanceSection(const CameraEntity& camera,
                                                                                     QWidget* parent) {
  return unified(kWhiteBalance, camera, std::make_shared<IspWhiteBalanceModeToggleStrategy>(),
                 std::make_shared<IspPropertySliderStrategy>(IspPropertyGroup::whiteBalance), {.showRangeLabels = true},
                 parent);
}

// The return type is QWidget because the two branches create different classes. The choice is made
// once, at creation: a section does not change its kind later, so when eHDR support changes the
// owner must ask for a new one.
QWidget* ControlSectionFactory::createIspEhdrSection(const CameraEntity& camera, QWidget* parent) {
  if (camera.isSupportEHDR()) return new IspEhdrExpandableControlSection(camera, parent);
  return new IspEhdrDisabledSection(false, parent);
}

// This section is a class of its own that gets only the camera, so neither strategies nor flags
// are chosen here.
IspExposureExpandableControlSection* ControlSectionFactory::createIspExposureSection(const CameraEntity& camera,
                                                                                     QWidget* parent) {
  return new IspExposureExpandableControlSection(camera, parent);
}

// Uses a slider strategy made for this section instead of the general ISP one with a group.
UnifiedExpandableControlSection* ControlSectionFactory::createIspImageAdjustSection(const CameraEntity& camera,
                                                                                    QWidget* parent) {
  return unified(kImageAdjust, camera, std::make_shared<NoModeToggleStrategy>(),
                 std::make_shared<IspImageAdjustPropertySliderStrategy>(), {.isIspMode = true, .isImageAdjust = true},
                 parent);
}

// The sliders come from the general ISP strategy, and the flag tells the section that they
// describe a region.
UnifiedExpandableControlSection* ControlSectionFactory::createIspRegionOfInterestSection(const CameraEntity& camera,
                                                                                         QWidget* parent) {
  return unified(kRegionOfInterest, camera, std::make_shared<NoModeToggleStrategy>(),
                 std::make_shared<IspPropertySliderStrategy>(IspPropertyGroup::regionOfInterest),
                 {.isIspMode = true, .isRegionOfInterest = true}, parent);
}

// The empty braces leave every flag false, so unlike the live section this one asks for no range
// labels. The UVC group still decides which rows appear.
UnifiedExpandableControlSection* ControlSectionFactory::createDisabledUvcWhiteBalanceSection(const CameraEntity& camera,
                                                                                             QWidget* parent) {
  return unified(kWhiteBalance, camera, autoManualPlaceholder(),
                 std::make_shared<DisabledPropertySliderStrategy>(UvcPropertyGroup::whiteBalance), {}, parent);
}

UnifiedExpandableControlSection* ControlSectionFactory::createDisabledUvcExposureSection(const CameraEntity& camera,
                                                                                         QWidget* parent) {
  return unified(kExposure, camera, autoManualPlaceholder(),
                 std::make_shared<DisabledPropertySliderStrategy>(UvcPropertyGroup::exposure), {}, parent);
}

// Toggle strategy and flag match the live UVC section; only the slider strategy differs.
UnifiedExpandableControlSection* ControlSectionFactory::createDisabledUvcImageAdjustSection(const CameraEntity& camera,
                                                                                            QWidget* parent) {
  return unified(kImageAdjust, camera, std::make_shared<NoModeToggleStrategy>(),
                 std::make_shared<DisabledPropertySliderStrategy>(UvcPropertyGroup::imageAdjust),
                 {.isImageAdjust = true}, parent);
}

}  // namespace kv
