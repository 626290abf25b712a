#pragma once

#include <QWidget>

#include "core/platform/state/provider.h"

namespace kv {

class InteractiveButton;

// The grid on/off toggle of the preview's control row. Enabled only while the selected camera
// is initialised, open and streaming; a grid left on without such a camera is switched off
// while the toggle is shown (the Settings tab), never from a tab that does not show it.
class GridToggleButton : public QWidget {
  Q_OBJECT
 public:
  explicit GridToggleButton(QWidget* parent = nullptr);
  InteractiveButton* button() const { return button_; }
  // Whether the selected camera can show a grid now.
  bool isCameraReady() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  InteractiveButton* button_ = nullptr;
  ProviderSubscription cameraSub_;
  ProviderSubscription streamSub_;
  ProviderSubscription gridSub_;
  bool switchOffScheduled_ = false;
};

}  // namespace kv
