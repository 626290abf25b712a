#pragma once

// The application's frameless top-level window on the desktop: thin invisible borders start a
// resize, the title bar's empty strip moves the window. Where the platform refuses a system move
// or resize (as under the offscreen platform) the window follows the pointer by itself.

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <memory>

#include "core/app_services/desktop_window_controller.h"

namespace kv {

class FramelessMainWindow;

// One invisible border or corner that starts a resize.
class ResizeEdge : public QWidget {
  Q_OBJECT
 public:
  ResizeEdge(Qt::Edges edges, FramelessMainWindow* window);
  Qt::Edges edges() const { return edges_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Qt::Edges edges_;
  FramelessMainWindow* window_;
  bool manual_ = false;
  QPointF origin_;
  QRect startGeometry_;
};

class FramelessMainWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kResizeBorder = 5;

  explicit FramelessMainWindow(QWidget* parent = nullptr);
  ~FramelessMainWindow() override;

  // The content fills the window; the resize borders lie above it.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

  // The controller the desktop window service drives (it holds the window weakly).
  std::shared_ptr<DesktopWindowController> controller();

  void setPreventClose(bool prevent) { preventClose_ = prevent; }
  bool preventClose() const { return preventClose_; }
  void setWindowListener(DesktopWindowListener* listener) { listener_ = listener; }

  // A system move, or the pointer-following fallback until the button is released.
  void startMove();
  bool isFollowingPointer() const { return following_; }
  // The geometry a manual resize from `start` by `delta` at `edges` gives (minimum size kept).
  QRect resizedGeometry(const QRect& start, const QPoint& delta, Qt::Edges edges) const;
  const std::array<ResizeEdge*, 8>& resizeEdges() const { return edges_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutEdges();

  QWidget* content_ = nullptr;
  std::array<ResizeEdge*, 8> edges_{};
  bool preventClose_ = false;
  DesktopWindowListener* listener_ = nullptr;
  bool wasMaximized_ = false;
  bool following_ = false;
  QPointF lastPress_;
  QPointF followOrigin_;
  QPoint followStart_;
  std::shared_ptr<DesktopWindowController> controller_;
};

}  // namespace kv
