#pragma once

// The application's own title bar: an empty strip that moves the window, the settings menu and
// the window buttons (minimise, maximise or restore, close).

#include <QWidget>
#include <functional>

namespace kv {

class ActionButton;
class AppSettingsMenu;

// A transparent strip; a press on any point of it starts moving the window.
class DraggableArea : public QWidget {
  Q_OBJECT
 public:
  explicit DraggableArea(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// Minimise, maximise or restore, and close. In dialog mode the close button closes the dialog
// that holds the buttons instead of the application.
class WindowControlButtons : public QWidget {
  Q_OBJECT
 public:
  explicit WindowControlButtons(bool dialogMode = false, QWidget* parent = nullptr);
  ~WindowControlButtons() override;

  bool dialogMode() const { return dialogMode_; }
  // Dialog mode: what the close button runs (else closeRequested() is emitted).
  void setOnDialogClose(std::function<void()> onClose) { onDialogClose_ = std::move(onClose); }

  ActionButton* minimizeButton() const { return minimize_; }
  ActionButton* maximizeButton() const { return maximize_; }
  ActionButton* closeButton() const { return close_; }
  // Shows the window's maximised state and whether a toggle may start.
  void refresh();

 Q_SIGNALS:
  void closeRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void onClose();

  bool dialogMode_;
  ActionButton* minimize_ = nullptr;
  ActionButton* maximize_ = nullptr;
  ActionButton* close_ = nullptr;
  std::function<void()> onDialogClose_;
  int listenerId_ = 0;
};

// 40 px high, black at 15 % opacity: the draggable strip, the settings menu, the window buttons.
class CustomTitleBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 40;
  explicit CustomTitleBar(QWidget* parent = nullptr);

  DraggableArea* draggableArea() const { return draggableArea_; }
  AppSettingsMenu* settingsMenu() const { return settingsMenu_; }
  WindowControlButtons* windowButtons() const { return windowButtons_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DraggableArea* draggableArea_;
  AppSettingsMenu* settingsMenu_;
  WindowControlButtons* windowButtons_;
};

}  // namespace kv
