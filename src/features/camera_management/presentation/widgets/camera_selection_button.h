#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "features/camera_management/presentation/widgets/camera_selection_helper.h"
#include "presentation/theme/theme_colors.h"

namespace kv {

struct CameraButtonTheme {
  // AppTheme::contentStyle in 0xFFB5CCD8, size 15, weight 500.
  static const TextStyle& textStyle();
};

// A big picture button of one camera: its name and device path under the camera picture.
class CameraSelectionButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 180;
  static constexpr int kHeight = 188;
  static constexpr int kTextAreaWidth = 133;

  CameraSelectionButton(QString deviceName, QString cameraId, CameraButtonState state,
                        std::function<void()> onPressed = nullptr, QWidget* parent = nullptr);

  // Shows another camera (or an empty, disabled slot) in place.
  void setCamera(QString deviceName, QString cameraId, CameraButtonState state, std::function<void()> onPressed);

  const QString& deviceName() const { return deviceName_; }
  const QString& cameraId() const { return cameraId_; }
  CameraButtonState state() const { return state_; }
  bool isHovered() const { return hovered_; }
  bool isPressed() const { return pressed_; }
  CameraButtonState displayedState() const;
  // The background picture shown now.
  CameraButtonLook look() const;
  // The two lines as painted (cut with an ellipsis).
  QString displayedName() const;
  QString displayedId() const;
  // Where the two lines are drawn: one under the other, the second at the bottom edge.
  QRect nameLine() const;
  QRect idLine() const;

  QSize sizeHint() const override { return {kWidth, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Enter and Space pick the camera.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Tab reaches the button while it holds a camera.
  void applyReacts();
  // A cut name or id is told in full by the tooltip.
  void updateToolTip();
  bool reacts() const { return state_ != CameraButtonState::disabled; }
  QRect textArea() const;

  QString deviceName_;
  QString cameraId_;
  CameraButtonState state_;
  std::function<void()> onPressed_;
  bool hovered_ = false;
  bool pressed_ = false;
};

}  // namespace kv
