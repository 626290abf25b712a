#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>

#include "core/platform/state/provider.h"

namespace kv {

class ThemedTextButton;

// The "Default" button of the Control Mode title bar (58 x 30, font 9): clickable only while the
// main camera is initialised; shows the reset's outcome in a snack bar while it is still shown.
class ControlModeDefaultButton : public QWidget {
  Q_OBJECT
 public:
  explicit ControlModeDefaultButton(QWidget* parent = nullptr);
  ThemedTextButton* button() const { return button_; }
  bool isResetting() const { return resetting_; }

 private:
  void refresh();
  QCoro::Task<> handleDefaultReset();

  ThemedTextButton* button_ = nullptr;
  bool resetting_ = false;
  ProviderSubscription cameraSubscription_;
};

}  // namespace kv
