#pragma once

#include <QWidget>
#include <vector>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"

class QLabel;

namespace kv {

class AnimatedSwitch;
class ExpandableSection;
class IspEhdrRangeSlider;
class IspEhdrStaticRow;

// The "eHDR" section of a camera without eHDR (or before the mode is known): grey and inert, a
// switch that stays off and two grey rows.
class IspEhdrDisabledSection : public QWidget {
  Q_OBJECT
 public:
  explicit IspEhdrDisabledSection(bool initiallyExpanded, QWidget* parent = nullptr);

  ExpandableSection* section() const { return section_; }
  AnimatedSwitch* switchControl() const { return switch_; }
  QLabel* switchLabel(int index) const { return labels_[index]; }
  IspEhdrStaticRow* row(int index) const { return rows_[index]; }

 private:
  ExpandableSection* section_ = nullptr;
  AnimatedSwitch* switch_ = nullptr;
  QLabel* labels_[2] = {nullptr, nullptr};
  IspEhdrStaticRow* rows_[2] = {nullptr, nullptr};
};

// The "eHDR" section of an eHDR camera: the switch "Disable" / "Enable" for ehdrMode (on while it
// reads 0) and the exposure and ratio pairs, usable while it is on. Until the mode has a value it
// shows the disabled section, open.
class IspEhdrExpandableControlSection : public QWidget {
  Q_OBJECT
 public:
  explicit IspEhdrExpandableControlSection(CameraEntity camera, QWidget* parent = nullptr);

  // The section shown while the mode has a value; none before that.
  ExpandableSection* section() const { return section_; }
  IspEhdrDisabledSection* fallback() const { return fallback_; }
  bool isFallbackShown() const { return fallback_ && !fallback_->isHidden(); }
  AnimatedSwitch* switchControl() const { return switch_; }
  IspEhdrRangeSlider* exposureSlider() const { return sliders_[0]; }
  IspEhdrRangeSlider* ratioSlider() const { return sliders_[1]; }

 private:
  void refresh();
  void buildSection();
  void writeMode(bool on);
  bool isCameraInitialized() const;

  CameraEntity camera_;
  IspEhdrDisabledSection* fallback_ = nullptr;
  ExpandableSection* section_ = nullptr;
  AnimatedSwitch* switch_ = nullptr;
  IspEhdrRangeSlider* sliders_[2] = {nullptr, nullptr};
  std::vector<ProviderSubscription> subscriptions_;
};

}  // namespace kv
