#pragma once

// The application's one page after start-up: a 56 px header with the title bar and the tab
// buttons over it, and the current tab's content below. It feeds Ctrl+key presses to the
// developer mode, opens the start-up camera selection 500 ms after its first frame, and pauses
// or resumes the grid's streams when the Simulation tab is left or entered.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "presentation/models/layout_models.h"

namespace kv {

class CustomTitleBar;
class GlobalKeyHook;
class ProviderContainer;
class TabButtons;

class HomeScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeaderHeight = 56;
  static constexpr int kTabButtonsLeft = 16;
  static constexpr int kTabButtonsTop = 12;
  static constexpr int kCameraSelectionDelayMs = 500;

  // What the screen calls out to; empty members do nothing (no content hook: the content area).
  struct Hooks {
    // The start-up camera selection, called once, 500 ms after the first frame.
    std::function<void(QWidget* screen)> showCameraSelectionIfNeeded;
    // The content of a tab; a content area made here is kept and given each new tab.
    std::function<QWidget*(TabType tab, QWidget* parent)> createContent;
    // The grid: numbers of streaming slots and of slots with a camera; pausing and resuming.
    std::function<int()> streamingSlotCount;
    std::function<int()> slotsWithCamerasCount;
    std::function<void()> pauseAllStreaming;
    std::function<void()> resumeAllStreaming;
    int cameraSelectionDelayMs = kCameraSelectionDelayMs;
  };

  // The hooks that the application installs for its home screen (empty until set).
  static Hooks& defaultHooks();

  explicit HomeScreen(QWidget* parent = nullptr);
  HomeScreen(Hooks hooks, QWidget* parent = nullptr);
  ~HomeScreen() override;

  TabType currentTab() const { return currentTab_; }
  void onTabChanged(TabType tab);

  // The controls Tab visits, in order: the tab buttons, the tab's content, then the title bar's
  // settings menu and window buttons.
  std::vector<QWidget*> tabChain() const;
  // Puts the keyboard on the first control of the content (on the content itself when it has
  // none) unless it is in the content already.
  void keepKeyboardInContent();

  CustomTitleBar* titleBar() const { return titleBar_; }
  TabButtons* tabButtons() const { return tabButtons_; }
  QWidget* content() const { return content_; }
  bool firstFrameShown() const { return firstFrameShown_; }

 Q_SIGNALS:
  // After the first frame has been drawn.
  void firstFramePainted();

 protected:
  bool event(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void onFirstFrame();
  void giveKeyboard(QWidget* stop, Qt::FocusReason reason);
  void showCameraSelectionDialogIfNeeded();
  void cleanupSimulationCameras();
  void restoreSimulationState();
  void showContent();
  void scheduleWindowResizeCheck();

  Hooks hooks_;
  TabType currentTab_ = TabType::settings;
  QWidget* header_ = nullptr;
  CustomTitleBar* titleBar_ = nullptr;
  TabButtons* tabButtons_ = nullptr;
  QWidget* content_ = nullptr;
  GlobalKeyHook* keyHook_ = nullptr;
  bool firstFrameShown_ = false;
  bool resizeCheckPending_ = false;
};

}  // namespace kv
