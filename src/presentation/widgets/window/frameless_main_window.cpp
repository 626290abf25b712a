/*
 * Implements the frameless top-level window and the controller through which the window service
 * drives it. Moves and resizes are first offered to the platform; if it refuses, the window
 * computes its own geometry from the pointer's distance to the press. An event filter on the whole
 * application supplies the press position and the later moves, since these go to child widgets and
 * not to the window. State changes and close requests travel the other way, to the registered
 * listener.
 */
#include "presentation/widgets/window/frameless_main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>

#include "core/platform/text_forms.h"

namespace kv {

namespace {

// Both axes set means a corner: top-left and bottom-right share the "\" cursor, the other two
// corners the "/" one. A single edge gets the plain horizontal or vertical cursor.
Qt::CursorShape cursorFor(Qt::Edges edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    const bool mainDiagonal = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
    return mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

// The desktop window controller over a FramelessMainWindow.
class WidgetWindowController : public DesktopWindowController {
 public:
  // The window owns this controller through a shared pointer that callers also hold, so the
  // controller can outlive the window and keeps only a weak pointer to it.
  explicit WidgetWindowController(FramelessMainWindow* window) : window_(window) {}

  QCoro::Task<> waitUntilReadyToShow() override { co_return; }
  // The window's constructor has already set this flag, so normally nothing changes here. Changing
  // window flags on a visible widget would hide it until the next show().
  void hideTitleBar() override { window().setWindowFlag(Qt::FramelessWindowHint, true); }
  bool isFullScreen() override { return window().isFullScreen(); }
  void leaveFullScreen() override { window().showNormal(); }
  bool isMaximized() override { return window().isMaximized(); }
  bool isMinimized() override { return window().isMinimized(); }
  void maximize() override { window().showMaximized(); }
  void unmaximize() override { window().showNormal(); }
  void restore() override { window().showNormal(); }
  void minimize() override { window().showMinimized(); }
  void setSize(WindowSize size) override {
    // Fractions are cut off, not rounded: a width of 800.9 becomes 800.
    window().resize(static_cast<int>(size.width), static_cast<int>(size.height));
  }
  void setMinimumSize(WindowSize size) override {
    window().setMinimumSize(static_cast<int>(size.width), static_cast<int>(size.height));
  }
  void setTransparentBackground() override { window().setAttribute(Qt::WA_TranslucentBackground, true); }
  void setTitle(const std::string& title) override { window().setWindowTitle(QString::fromStdString(title)); }
  void show() override { window().show(); }
  void setPreventClose(bool prevent) override { window().setPreventClose(prevent); }
  WindowSize size() override {
    const QSize size = window().size();
    return {static_cast<double>(size.width()), static_cast<double>(size.height())};
  }
  void startDragging() override { window().startMove(); }
  void close() override {
    // The process ends through the exit clean-up, not by the event loop running out of windows.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // This still passes through closeEvent(), so while closing is prevented the window stays open
    // and the listener is told instead.
    window().close();
  }
  void setListener(DesktopWindowListener* listener) override {
    // Tests the pointer directly instead of calling window(), so clearing the listener after the
    // window has gone does nothing rather than throw.
    if (window_) window_->setWindowListener(listener);
  }

 private:
  // The common access path of the calls above: the pointer turns null when the window is
  // destroyed, and from then on they throw instead of touching freed memory.
  FramelessMainWindow& window() {
    if (!window_) throw Exception("The window is gone");
    return *window_;
  }
  QPointer<FramelessMainWindow> window_;
};

}  // namespace

ResizeEdge::ResizeEdge(Qt::Edges edges, FramelessMainWindow* window) : QWidget(window), edges_(edges), window_(window) {
  setCursor(cursorFor(edges));
  setAttribute(Qt::WA_NoSystemBackground, true);
}

void ResizeEdge::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  QWindow* handle = window_->windowHandle();
  // Manual mode starts only if there is no native window yet or the platform declines the resize.
  // Otherwise the platform tracks the pointer and mouseMoveEvent() must leave the geometry alone.
  manual_ = !(handle && handle->startSystemResize(edges_));
  // Global coordinates are needed because this edge moves along with the window it resizes, which
  // would shift local ones.
  origin_ = event->globalPosition();
  startGeometry_ = window_->geometry();
}

void ResizeEdge::mouseMoveEvent(QMouseEvent* event) {
  if (!manual_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  const QPoint delta = (event->globalPosition() - origin_).toPoint();
  // Each step is computed from the geometry at the press, not from the previous step, so stopping
  // at the minimum size leaves no accumulated offset when the pointer returns.
  window_->setGeometry(window_->resizedGeometry(startGeometry_, delta, edges_));
}

void ResizeEdge::mouseReleaseEvent(QMouseEvent* event) {
  manual_ = false;
  QWidget::mouseReleaseEvent(event);
}

FramelessMainWindow::FramelessMainWindow(QWidget* parent) : QWidget(parent) {
  setWindowFlag(Qt::FramelessWindowHint, true);
  // The order must match the rectangles in layoutEdges(), which pairs the two arrays by index.
  const std::array<Qt::Edges, 8> edges{Qt::LeftEdge,
                                       Qt::RightEdge,
                                       Qt::TopEdge,
                                       Qt::BottomEdge,
                                       Qt::TopEdge | Qt::LeftEdge,
                                       Qt::TopEdge | Qt::RightEdge,
                                       Qt::BottomEdge | Qt::LeftEdge,
                                       Qt::BottomEdge | Qt::RightEdge};
  for (std::size_t i = 0; i < edges.size(); ++i) edges_[i] = new ResizeEdge(edges[i], this);
  // Installed on the application because presses and moves are delivered to child widgets, and
  // startMove() needs the press position whichever child received it.
  qApp->installEventFilter(this);
  layoutEdges();
}

FramelessMainWindow::~FramelessMainWindow() {
  // The application object may already be gone if the window is destroyed after it.
  if (qApp) qApp->removeEventFilter(this);
}

std::shared_ptr<DesktopWindowController> FramelessMainWindow::controller() {
  if (!controller_) controller_ = std::make_shared<WidgetWindowController>(this);
  return controller_;
}

void FramelessMainWindow::setContent(QWidget* content) {
  // Without this check, setting the current content again would schedule it for deletion and then
  // keep using it.
  if (content_ == content) return;
  // Deferred, so a handler of the old content that caused the swap can still finish.
  if (content_) content_->deleteLater();
  content_ = content;
  if (content_) {
    content_->setParent(this);
    content_->setGeometry(rect());
    content_->show();
  }
  // The new content was added as the topmost child; this raises the resize borders above it again.
  layoutEdges();
}

// Fits the content to the window and frames it with eight grips. At 800 x 600 with a border of 5,
// the left grip is (0, 5, 5, 590), the top one (5, 0, 790, 5), and each corner is 5 x 5. The
// std::max calls keep lengths from going negative in a window smaller than two borders.
void FramelessMainWindow::layoutEdges() {
  if (content_) content_->setGeometry(rect());
  const int b = kResizeBorder;
  const int w = width();
  const int h = height();
  const std::array<QRect, 8> rects{QRect(0, b, b, std::max(0, h - 2 * b)),
                                   QRect(w - b, b, b, std::max(0, h - 2 * b)),
                                   QRect(b, 0, std::max(0, w - 2 * b), b),
                                   QRect(b, h - b, std::max(0, w - 2 * b), b),
                                   QRect(0, 0, b, b),
                                   QRect(w - b, 0, b, b),
                                   QRect(0, h - b, b, b),
                                   QRect(w - b, h - b, b, b)};
  // A maximised or full-screen window must not be resized from its borders, so the grips are
  // hidden and the content gets the pointer there.
  const bool shown = !isMaximized() && !isFullScreen();
  for (std::size_t i = 0; i < edges_.size(); ++i) {
    edges_[i]->setGeometry(rects[i]);
    edges_[i]->setVisible(shown);
    edges_[i]->raise();
  }
}

// Moves only the named edges and stops them at the minimum size, so the opposite edge stays put.
// QRect's right and bottom are inclusive, hence the 1 in each limit. With left 100, right 399 and
// a minimum width of 200, dragging the left edge by 150 gives min(250, 200) = 200, which is
// exactly 200 px wide.
QRect FramelessMainWindow::resizedGeometry(const QRect& start, const QPoint& delta, Qt::Edges edges) const {
  const int minWidth = std::max(1, minimumWidth());
  const int minHeight = std::max(1, minimumHeight());
  int left = start.left();
  int top = start.top();
  int right = start.right();
  int bottom = start.bottom();
  if (edges & Qt::LeftEdge) left = std::min(left + delta.x(), right - minWidth + 1);
  if (edges & Qt::RightEdge) right = std::max(right + delta.x(), left + minWidth - 1);
  if (edges & Qt::TopEdge) top = std::min(top + delta.y(), bottom - minHeight + 1);
  if (edges & Qt::BottomEdge) bottom = std::max(bottom + delta.y(), top + minHeight - 1);
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

void FramelessMainWindow::startMove() {
  if (isMaximized() || isFullScreen()) return;
  QWindow* handle = windowHandle();
  if (handle && handle->startSystemMove()) return;
  following_ = true;
  // The application filter sees a press before the pressed widget does, so lastPress_ already
  // holds the press that led here.
  followOrigin_ = lastPress_;
  followStart_ = pos();
}

bool FramelessMainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only observes: the event goes on to its receiver through the base call.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      lastPress_ = static_cast<QMouseEvent*>(event)->globalPosition();
      break;
    case QEvent::MouseMove:
      if (following_) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton) {
          // With the window at (100, 0) and the press at (500, 20), a pointer at (530, 45) puts
          // the window at (130, 25).
          move(followStart_ + (mouse->globalPosition() - followOrigin_).toPoint());
        } else {
          // The release was not seen, so a move without the left button ends the following.
          following_ = false;
        }
      }
      break;
    case QEvent::MouseButtonRelease:
      following_ = false;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void FramelessMainWindow::closeEvent(QCloseEvent* event) {
  if (preventClose_) {
    // Ignoring the event keeps the window open; what happens next is up to the listener.
    event->ignore();
    if (listener_) listener_->onWindowClose();
    return;
  }
  QWidget::closeEvent(event);
}

void FramelessMainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const bool maximized = isMaximized();
  // Runs for every state change, since entering or leaving full screen also hides or shows the
  // grips.
  layoutEdges();
  // Other state changes, such as entering full screen from normal, leave this flag as it was and
  // are not reported. The new value is stored before the listener check, so a listener set later
  // is not told of an earlier change.
  if (maximized == wasMaximized_) return;
  wasMaximized_ = maximized;
  if (!listener_) return;
  if (maximized) {
    listener_->onWindowMaximize();
  } else {
    listener_->onWindowUnmaximize();
  }
}

void FramelessMainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutEdges();
}

}  // namespace kv
