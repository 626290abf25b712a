#pragma once

#include <QWidget>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/property_controls/presentation/strategies/mode_toggle_strategies.h"

namespace kv {

class ExpandableSection;
class ExposureTimeControl;
class IspExposureRangeSlider;
class UnifiedPropertySlider;
class UnitDisplayDropdown;

// The ISP Exposure section, whose controls follow the exposure mode: the unit row alone until
// the mode is known; then the mode toggle with, in Auto, the unit row and the exposure limits,
// and in AGC and Manual, the exposure time entry and the gain slider.
class IspExposureExpandableControlSection : public QWidget {
  Q_OBJECT
 public:
  enum class Content { unitRowOnly, automaticExposure, exposureTimeAndGain };

  explicit IspExposureExpandableControlSection(CameraEntity camera, QWidget* parent = nullptr);

  const CameraEntity& camera() const { return camera_; }
  Content content() const { return content_; }
  // Null in the content that lacks them.
  ExpandableSection* section() const { return section_; }
  QWidget* modeToggle() const { return toggle_; }
  UnitDisplayDropdown* unitRow() const { return unitRow_; }
  IspExposureRangeSlider* rangeSlider() const { return rangeSlider_; }
  ExposureTimeControl* exposureTimeControl() const { return timeControl_; }
  UnifiedPropertySlider* gainSlider() const { return gainSlider_; }

 private:
  void refresh();
  void showUnitRowOnly();
  void showSection(Content content);

  CameraEntity camera_;
  IspExposureModeToggleStrategy strategy_;
  Content content_ = Content::unitRowOnly;
  bool built_ = false;
  ExpandableSection* section_ = nullptr;
  QWidget* toggle_ = nullptr;
  QWidget* modePart_ = nullptr;
  UnitDisplayDropdown* unitRow_ = nullptr;
  IspExposureRangeSlider* rangeSlider_ = nullptr;
  ExposureTimeControl* timeControl_ = nullptr;
  UnifiedPropertySlider* gainSlider_ = nullptr;
  ProviderSubscription modeSubscription_;
};

}  // namespace kv
