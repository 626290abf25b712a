#pragma once

#include <QPointer>
#include <QRect>
#include <QWindow>
#include <memory>
#include <optional>

#include "core/platform/channel/channel_handler.h"

namespace kv {

class WindowPointerGesture;

// Serves the channel "native_window_control_elinux" in process, with the application's own
// window. A drag or resize that the windowing system refuses is done here by following the
// pointer until the button is released. UI thread only.
class NativeWindowControlElinuxHandler : public ChannelHandler {
 public:
  explicit NativeWindowControlElinuxHandler(QWindow* window);
  ~NativeWindowControlElinuxHandler() override;

  void handle(const std::string& method, const json& arguments, Reply reply) override;

  // Creates a handler for `window` and installs it for the channel.
  static std::shared_ptr<NativeWindowControlElinuxHandler> install(QWindow* window);

  QWindow* window() const { return window_; }
  // True while a drag or resize follows the pointer here.
  bool isFollowingPointer() const;

  // The edges of a ResizeDirection code (top 1, bottom 2, left 3, right 4, topLeft 5,
  // topRight 6, bottomLeft 7, bottomRight 8), or none.
  static std::optional<Qt::Edges> edgesOf(int direction);
  // `start` resized by moving `edges` by `delta`, no smaller than `minimum`; the opposite edges stay.
  static QRect resizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum);

 private:
  json windowSize() const;
  json windowPosition() const;
  bool startDrag();
  bool startResize(Qt::Edges edges, const QSize& minimum);

  QPointer<QWindow> window_;
  std::unique_ptr<WindowPointerGesture> gesture_;
};

}  // namespace kv
