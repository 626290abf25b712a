/*
 * Carries out window requests from the channel directly on a QWindow and answers each one before
 * handle() returns. Drags and resizes are first offered to the windowing system; if it declines,
 * WindowPointerGesture installs an event filter on the window and moves or resizes it from mouse
 * events. At most one such gesture runs per handler, and starting another drag or resize stops it
 * first.
 */
#include "native_window_control_elinux/native_window_control_elinux_handler.h"

#include <QCursor>
#include <QMouseEvent>
#include <algorithm>

#include "core/platform/channel/method_channel.h"
#include "native_window_control_elinux/method_channel_native_window_control_elinux.h"

namespace kv {

// Moves or resizes a window by the pointer's offset from where the gesture began, until the
// button is released.
class WindowPointerGesture : public QObject {
 public:
  // `edges` chooses the mode: none moves the window, a value resizes it. `window` must not be
  // null, as its screen and geometry are read at once.
  void start(QWindow* window, std::optional<Qt::Edges> edges, const QSize& minimum) {
    // Takes the filter off the previous window before window_ is overwritten; afterwards that
    // window could no longer be reached.
    stop();
    window_ = window;
    edges_ = edges;
    minimum_ = minimum;
    // Pointer and geometry are recorded once, and later moves are measured from these, so clamping
    // at the minimum size doesn't build up an error.
    anchor_ = QCursor::pos(window->screen());
    startGeometry_ = window->geometry();
    window->installEventFilter(this);
  }

  void stop() {
    // Also runs from inside eventFilter, where Qt permits removing a filter. Repeated calls do
    // nothing, because window_ is null by then.
    if (window_) window_->removeEventFilter(this);
    window_ = nullptr;
  }

  bool active() const { return window_ != nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    // The release of any mouse button ends the gesture, and the event is withheld from the window.
    if (event->type() == QEvent::MouseButtonRelease) {
      stop();
      return true;
    }
    if (event->type() != QEvent::MouseMove) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A move with no button held means that the release never arrived here, so the gesture ends
    // and the window still gets this event.
    if (mouse->buttons() == Qt::NoButton) {
      stop();
      return false;
    }
    // With the anchor at (500, 300) and the pointer at (530, 290), delta is (30, -10), and a
    // window dragged from (100, 100) goes to (130, 90).
    const QPoint delta = mouse->globalPosition().toPoint() - anchor_;
    if (edges_) {
      window_->setGeometry(NativeWindowControlElinuxHandler::resizedGeometry(startGeometry_, *edges_, delta, minimum_));
    } else {
      window_->setPosition(startGeometry_.topLeft() + delta);
    }
    return true;
  }

 private:
  // Becomes null by itself when the window is destroyed, which also makes active() false.
  QPointer<QWindow> window_;
  std::optional<Qt::Edges> edges_;
  QSize minimum_;
  QPoint anchor_;
  QRect startGeometry_;
};

namespace {
MethodReply invalidArguments(const std::string& method) {
  return MethodReply::ofError("INVALID_ARGUMENTS", "Invalid arguments for " + method);
}

bool isInt(const json& arguments, const char* key) {
  // The const operator[] needs an existing key, so contains() has to come first. A value such as
  // 1280.0 is refused because it is stored as floating point.
  return arguments.is_object() && arguments.contains(key) && arguments[key].is_number_integer();
}
}  // namespace

NativeWindowControlElinuxHandler::NativeWindowControlElinuxHandler(QWindow* window)
    : window_(window), gesture_(std::make_unique<WindowPointerGesture>()) {}

// Defined here because the unique_ptr needs the full WindowPointerGesture type to delete it.
NativeWindowControlElinuxHandler::~NativeWindowControlElinuxHandler() { gesture_->stop(); }

std::shared_ptr<NativeWindowControlElinuxHandler> NativeWindowControlElinuxHandler::install(QWindow* window) {
  auto handler = std::make_shared<NativeWindowControlElinuxHandler>(window);
  // Uses the same constant as the client class, so its calls arrive at this handler.
  ChannelRegistry::instance().setHandler(MethodChannelNativeWindowControlElinux::kChannelName, handler);
  return handler;
}

bool NativeWindowControlElinuxHandler::isFollowingPointer() const { return gesture_->active(); }

std::optional<Qt::Edges> NativeWindowControlElinuxHandler::edgesOf(int direction) {
  switch (direction) {
    case 1:
      return Qt::TopEdge;
    case 2:
      return Qt::BottomEdge;
    case 3:
      return Qt::LeftEdge;
    case 4:
      return Qt::RightEdge;
    case 5:
      return Qt::TopEdge | Qt::LeftEdge;
    case 6:
      return Qt::TopEdge | Qt::RightEdge;
    case 7:
      return Qt::BottomEdge | Qt::LeftEdge;
    case 8:
      return Qt::BottomEdge | Qt::RightEdge;
    default:
      return std::nullopt;
  }
}

QRect NativeWindowControlElinuxHandler::resizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta,
                                                        const QSize& minimum) {
  // Keeps at least one pixel when the minimum is zero or negative, so a resize can't turn the
  // rectangle inside out.
  const int minWidth = std::max(minimum.width(), 1);
  const int minHeight = std::max(minimum.height(), 1);
  int left = start.left();
  int top = start.top();
  // QRect::right() is one less than left + width, so the far edges are computed by hand: left 100
  // and width 800 give 900.
  int right = start.left() + start.width();  // exclusive
  int bottom = start.top() + start.height();
  // The dragged edge stops at the minimum while the opposite one stays. For 100 to 900 with
  // minimum width 640, a delta of 300 gives min(400, 260) = 260, so the width is 640.
  if (edges.testFlag(Qt::LeftEdge)) left = std::min(left + delta.x(), right - minWidth);
  // The mirror case: a delta of -300 gives max(600, 740) = 740, again 640 wide.
  if (edges.testFlag(Qt::RightEdge)) right = std::max(right + delta.x(), left + minWidth);
  if (edges.testFlag(Qt::TopEdge)) top = std::min(top + delta.y(), bottom - minHeight);
  if (edges.testFlag(Qt::BottomEdge)) bottom = std::max(bottom + delta.y(), top + minHeight);
  return QRect(left, top, right - left, bottom - top);
}

json NativeWindowControlElinuxHandler::windowSize() const {
  json size = json::object();
  size["width"] = static_cast<double>(window_->width());
  size["height"] = static_cast<double>(window_->height());
  return size;
}

json NativeWindowControlElinuxHandler::windowPosition() const {
  json position = json::object();
  position["x"] = static_cast<double>(window_->x());
  position["y"] = static_cast<double>(window_->y());
  return position;
}

bool NativeWindowControlElinuxHandler::startDrag() {
  // Must come before the system move, or an older gesture would go on moving the window alongside
  // it.
  gesture_->stop();
  // False means the platform didn't take over the move, and the pointer is followed here instead.
  // Both ways count as started.
  if (window_->startSystemMove()) return true;
  gesture_->start(window_, std::nullopt, QSize());
  return true;
}

bool NativeWindowControlElinuxHandler::startResize(Qt::Edges edges, const QSize& minimum) {
  gesture_->stop();
  // Applied only if both sides are positive; otherwise the window keeps its present minimum. Once
  // set, it stays in force after the resize.
  if (minimum.width() > 0 && minimum.height() > 0) window_->setMinimumSize(minimum);
  if (window_->startSystemResize(edges)) return true;
  gesture_->start(window_, edges, minimum);
  return true;
}

void NativeWindowControlElinuxHandler::handle(const std::string& method, const json& arguments, Reply reply) {
  // The window can be destroyed while the handler is still registered; this check covers every
  // branch below.
  if (!window_) {
    reply(MethodReply::ofError("NO_WINDOW", "The application window is not available"));
    return;
  }
  if (method == "isWindowMaximized") {
    reply(MethodReply::ofValue(window_->windowStates().testFlag(Qt::WindowMaximized)));
  } else if (method == "isWindowMinimized") {
    reply(MethodReply::ofValue(window_->windowStates().testFlag(Qt::WindowMinimized)));
  } else if (method == "getWindowSize") {
    reply(MethodReply::ofValue(windowSize()));
  } else if (method == "getWindowPosition") {
    reply(MethodReply::ofValue(windowPosition()));
  } else if (method == "setWindowSize") {
    if (!isInt(arguments, "width") || !isInt(arguments, "height")) {
      reply(invalidArguments(method));
      return;
    }
    const int width = arguments["width"].get<int>();
    const int height = arguments["height"].get<int>();
    // Integers out of range are answered with false, whereas missing or non-integer ones give an
    // error reply.
    if (width <= 0 || height <= 0) {
      reply(MethodReply::ofValue(false));
      return;
    }
    window_->resize(width, height);
    reply(MethodReply::ofValue(true));
  } else if (method == "maximizeWindow") {
    window_->showMaximized();
    reply(MethodReply::ofValue(true));
  } else if (method == "minimizeWindow") {
    window_->showMinimized();
    reply(MethodReply::ofValue(true));
  } else if (method == "restoreWindow") {
    window_->showNormal();
    reply(MethodReply::ofValue(true));
  } else if (method == "setWindowTitle") {
    if (!arguments.is_object() || !arguments.contains("title") || !arguments["title"].is_string()) {
      reply(invalidArguments(method));
      return;
    }
    window_->setTitle(QString::fromStdString(arguments["title"].get<std::string>()));
    reply(MethodReply::ofValue(true));
  } else if (method == "startWindowDrag") {
    // The reply says that the drag has begun; it doesn't wait for the button to be released.
    reply(MethodReply::ofValue(startDrag()));
  } else if (method == "startWindowResize") {
    if (!isInt(arguments, "direction") || !isInt(arguments, "minWidth") || !isInt(arguments, "minHeight")) {
      reply(invalidArguments(method));
      return;
    }
    auto edges = edgesOf(arguments["direction"].get<int>());
    // A well-formed but unknown code such as 9 gives false, not an error.
    if (!edges) {
      reply(MethodReply::ofValue(false));
      return;
    }
    const QSize minimum(arguments["minWidth"].get<int>(), arguments["minHeight"].get<int>());
    reply(MethodReply::ofValue(startResize(*edges, minimum)));
  } else {
    // Tells the caller that the method name is unknown, which a plain false would hide.
    reply(MethodReply::ofNotImplemented());
  }
}

}  // namespace kv
