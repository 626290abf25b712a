#pragma once

#include <QWidget>
#include <functional>

namespace kv {

class DraggableArea;
class WindowControlButtons;

// The 40 px title strip of a full-window dialog: a strip that moves the window, the window
// buttons in dialog mode (close closes the dialog) and, when asked, 50 px kept free at the end.
class DialogTitleBar : public QWidget {
  Q_OBJECT
 public:
  DialogTitleBar(bool reserveTrailingSpace, std::function<void()> onCloseDialog, QWidget* parent = nullptr);

  bool reserveTrailingSpace() const { return reserveTrailingSpace_; }
  DraggableArea* draggableArea() const { return draggableArea_; }
  WindowControlButtons* windowButtons() const { return windowButtons_; }

 private:
  bool reserveTrailingSpace_;
  DraggableArea* draggableArea_ = nullptr;
  WindowControlButtons* windowButtons_ = nullptr;
};

}  // namespace kv
