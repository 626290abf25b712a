#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_management/domain/services/periodic_timer.h"
#include "features/property_controls/presentation/providers/property_providers.h"

class QLineEdit;

namespace kv {

class SharedTimeUnitDropdown;
class SvgLoadingIndicator;

// How a held + or - button repeats: the press that counts as a hold, then one step per repeat.
struct ExposureHoldTiming {
  int longPressMs = 0;  // 0: the platform's press-and-hold interval
  int repeatMs = 150;
};

// The exposure time entry of the ISP exposure modes AGC and Manual: "Duration", a box with the
// exposure time in the shared unit, + and - buttons that step (or repeat while held) within the
// range, and the unit dropdown. Writes only on the user's actions.
class ExposureTimeControl : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLabelWidth = 70;
  static constexpr int kContainerWidth = 150;
  static constexpr int kContainerHeight = 45;
  static constexpr int kButtonWidth = 32;

  explicit ExposureTimeControl(CameraEntity camera, QWidget* parent = nullptr,
                               ExposureHoldTiming timing = ExposureHoldTiming(),
                               PeriodicTimerFactory timerFactory = PeriodicTimerFactory());
  ~ExposureTimeControl() override;

  QLineEdit* textField() const { return field_; }
  QWidget* plusButton() const { return buttons_[0]; }
  QWidget* minusButton() const { return buttons_[1]; }
  SharedTimeUnitDropdown* unitDropdown() const { return dropdown_; }
  bool isLoadingShown() const;
  bool isHolding() const { return runningUs_.has_value(); }
  bool isEditing() const { return editing_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::optional<BasePropertyState> currentState() const;
  void refresh();
  void applySubmittedText();
  void write(int valueUs);
  void showError(const QString& message);
  void tap(int direction);
  void pressStarted(int direction);
  void pressEnded(bool inside);
  void holdStarted();
  void holdTick();
  void stopHold();

  CameraEntity camera_;
  ExposureHoldTiming timing_;
  QLineEdit* field_ = nullptr;
  SvgLoadingIndicator* spinner_ = nullptr;
  QWidget* buttons_[2] = {nullptr, nullptr};
  SharedTimeUnitDropdown* dropdown_ = nullptr;
  bool editing_ = false;
  bool usable_ = false;
  // The press in progress: its direction (+1, -1), and the step and running value once it holds.
  int pressDirection_ = 0;
  int holdStepUs_ = 1;
  std::optional<int> runningUs_;
  std::unique_ptr<PeriodicTimer> pressTimer_;
  std::unique_ptr<PeriodicTimer> repeatTimer_;
  ProviderSubscription unitSubscription_;
  ProviderSubscription stateSubscription_;
};

}  // namespace kv
