/*
 * Frames a child widget with a border and eight resize handles, all placed from the size and state
 * held by a WindowManager. The manager's change signal triggers relayout(), so geometry flows from
 * the manager to the widgets, while handle presses and drags in the child's top strip flow back as
 * native resize and drag requests. The drag is recognised in an application-wide event filter,
 * because the press lands on widgets inside the child. Press position, timestamp and two flags
 * carry that gesture from press to release.
 */
#include "presentation/widgets/window/resizable_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/platform/async.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {

Qt::CursorShape cursorFor(ResizeDirection direction) {
  switch (direction) {
    case ResizeDirection::top:
    case ResizeDirection::bottom:
      return Qt::SizeVerCursor;
    case ResizeDirection::left:
    case ResizeDirection::right:
      return Qt::SizeHorCursor;
    case ResizeDirection::topLeft:
    case ResizeDirection::bottomRight:
      return Qt::SizeFDiagCursor;
    case ResizeDirection::topRight:
    case ResizeDirection::bottomLeft:
      return Qt::SizeBDiagCursor;
  }
  return Qt::ArrowCursor;
}

// The pointer is taken by value so that the coroutine keeps the manager alive while suspended,
// even if the frame is destroyed. Note the argument order: minimum height comes before minimum
// width.
QCoro::Task<> startResizeQuietly(std::shared_ptr<WindowManager> manager, int code) {
  co_await manager->startNativeWindowResize(code, WindowManager::kMinimumHeight, WindowManager::kMinimumWidth);
}

QCoro::Task<> startDragQuietly(std::shared_ptr<WindowManager> manager) { co_await manager->startNativeWindowDrag(); }

}  // namespace

ResizeHandle::ResizeHandle(ResizeDirection direction, ResizableWindow* frame)
    : QWidget(frame), direction_(direction), frame_(frame) {
  setCursor(cursorFor(direction));
}

QColor ResizeHandle::currentColor() const {
  // fromRgba() keeps the alpha part of the constant, which the plain QColor(QRgb) constructor
  // would drop.
  return hovered_ ? QColor::fromRgba(ResizableWindow::kHoverColor) : QColor(Qt::white);
}

void ResizeHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), currentColor());
}

void ResizeHandle::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  update();
}

void ResizeHandle::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  update();
}

void ResizeHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  frame_->startResize(direction_);
}

ResizableWindow::ResizableWindow(QWidget* child, std::shared_ptr<WindowManager> manager, QWidget* parent)
    : QWidget(parent), child_(child), manager_(manager ? std::move(manager) : WindowManager::instance()) {
  if (child_) child_->setParent(this);
  const std::array<ResizeDirection, 8> order{
      ResizeDirection::left,    ResizeDirection::right,    ResizeDirection::top,        ResizeDirection::bottom,
      ResizeDirection::topLeft, ResizeDirection::topRight, ResizeDirection::bottomLeft, ResizeDirection::bottomRight};
  // All eight must exist before the first relayout(), which looks up each direction and uses the
  // result without a null check.
  for (std::size_t i = 0; i < order.size(); ++i) handles_[i] = new ResizeHandle(order[i], this);
  connection_ = connect(manager_.get(), &NotifierBase::changed, this, [this]() { relayout(); });
  qApp->installEventFilter(this);
  relayout();
}

ResizableWindow::~ResizableWindow() {
  if (qApp) qApp->removeEventFilter(this);
  // The manager is shared and can outlive this frame, so its signal is cut off before the members
  // go away.
  disconnect(connection_);
}

ResizeHandle* ResizableWindow::handle(ResizeDirection direction) const {
  for (auto* handle : handles_) {
    if (handle->direction() == direction) return handle;
  }
  return nullptr;
}

// Uses the manager's window size, not this widget's own, with fractions cut off. Layout and
// painting both rely on it and so stay in step.
QRect ResizableWindow::contentArea() const {
  const WindowSize size = manager_->windowSize();
  return QRect(0, 0, static_cast<int>(size.width), static_cast<int>(size.height));
}

void ResizableWindow::relayout() {
  const QRect area = contentArea();
  const bool maximized = manager_->isMaximized();
  if (child_) {
    // A maximised window has no border, so the child takes the whole area.
    const int border = maximized ? 0 : kBorder;
    child_->setGeometry(area.adjusted(border, border, -border, -border));
    child_->show();
  }
  const int w = area.width();
  const int h = area.height();
  const int e = kEdgeThickness;
  const int c = kCornerSize;
  auto place = [&](ResizeDirection direction, QRect rect) {
    // Inside this lambda h is the handle and hides the outer height; the rectangles are computed
    // by the callers, where h is still the height.
    ResizeHandle* h = handle(direction);
    h->setGeometry(rect);
    h->setVisible(!maximized);
    h->raise();
  };
  // Edge handles leave 8 px free at both ends, hence the 16: at a height of 600 the left one is
  // 584 high. The corners are placed last and raised above the edges, so they win wherever the two
  // overlap.
  place(ResizeDirection::left, QRect(0, 8, e, std::max(0, h - 16)));
  place(ResizeDirection::right, QRect(w - e, 8, e, std::max(0, h - 16)));
  place(ResizeDirection::top, QRect(8, 0, std::max(0, w - 16), e));
  place(ResizeDirection::bottom, QRect(8, h - e, std::max(0, w - 16), e));
  place(ResizeDirection::topLeft, QRect(0, 0, c, c));
  place(ResizeDirection::topRight, QRect(w - c, 0, c, c));
  place(ResizeDirection::bottomLeft, QRect(0, h - c, c, c));
  place(ResizeDirection::bottomRight, QRect(w - c, h - c, c, c));
  // The border disappears or returns with the maximised state, which may change without any resize
  // to cause a repaint.
  update();
}

void ResizableWindow::startResize(ResizeDirection direction) {
  // Handles are hidden while maximised, but this method can also be called directly, so the state
  // is checked again.
  if (manager_->isMaximized() || manager_->isMinimized()) return;
  spawn(startResizeQuietly(manager_, resizeDirectionCode(direction)));
}

void ResizableWindow::paintEvent(QPaintEvent*) {
  if (manager_->isMaximized()) return;
  QPainter painter(this);
  // Fills the whole area; the child covers all but the outer kBorder pixels, which remain as the
  // visible border.
  painter.fillRect(contentArea(), QColor::fromRgba(kBorderColor));
}

// Climbs the parent chain until it meets the child or this frame. An object that is not a widget,
// such as the native window that receives the same mouse events, gives false at once.
bool ResizableWindow::isInChild(QObject* object) const {
  for (auto* widget = qobject_cast<QWidget*>(object); widget; widget = widget->parentWidget()) {
    if (widget == child_) return true;
    if (widget == this) return false;
  }
  return false;
}

bool ResizableWindow::eventFilter(QObject* watched, QEvent* event) {
  if (!child_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      // The same press also reaches the parents of the pressed widget: only its first delivery counts.
      if (!isInChild(watched)) break;
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Timestamp and position together identify one physical press.
      if (mouse->timestamp() == pressTimestamp_ && mouse->globalPosition() == pressAt_) break;
      // Recorded before the button checks below, so a repeat delivery to a parent is dropped even
      // when the first one ended early. Otherwise a press on a button could count as a strip press
      // once it reached the button's parent.
      pressTimestamp_ = mouse->timestamp();
      pressAt_ = mouse->globalPosition();
      pressInStrip_ = false;
      dragStarted_ = false;
      if (mouse->button() != Qt::LeftButton) break;
      // Buttons keep their own presses.
      for (auto* widget = qobject_cast<QWidget*>(watched); widget && widget != child_;
           widget = widget->parentWidget()) {
        if (qobject_cast<QAbstractButton*>(widget)) return QWidget::eventFilter(watched, event);
      }
      // Measured from the child's top edge, so the border does not count. The limit is inclusive:
      // a press at exactly kDragStripHeight still starts a drag.
      const QPoint inChild = child_->mapFromGlobal(mouse->globalPosition().toPoint());
      pressInStrip_ = inChild.y() <= kDragStripHeight;
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!pressInStrip_ || dragStarted_ || !(mouse->buttons() & Qt::LeftButton)) break;
      // Small movements remain a click. With a drag distance of 10, moving 6 right and 3 down (9)
      // does nothing yet, while 6 and 4 (10) starts the drag.
      if ((mouse->globalPosition() - pressAt_).manhattanLength() < QApplication::startDragDistance()) break;
      // Set even when the window is maximised and no drag follows, so each press makes at most one
      // attempt.
      dragStarted_ = true;
      devLogInfo("handleWindowDragStart", "ResizableWindow");
      if (!manager_->isMaximized()) spawn(startDragQuietly(manager_));
      break;
    }
    case QEvent::MouseButtonRelease:
      // If a native drag swallows this release, the next press inside the child resets the same
      // two flags.
      pressInStrip_ = false;
      dragStarted_ = false;
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kv
