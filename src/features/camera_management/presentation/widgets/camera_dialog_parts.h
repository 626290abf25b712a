#pragma once

#include <QCheckBox>
#include <QWidget>
#include <functional>

#include "presentation/theme/theme_colors.h"

namespace kv {

// The body of the camera dialogs: the theme's primary colour with a 2 px border in its button
// colour, square corners. `onResize` places the children.
class CameraDialogFrame : public QWidget {
  Q_OBJECT
 public:
  CameraDialogFrame(QSize preferredSize, QWidget* parent = nullptr);
  void setOnResize(std::function<void(QSize)> onResize) { onResize_ = std::move(onResize); }
  const ThemeColors& theme() const { return theme_; }
  QSize sizeHint() const override { return preferred_; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QSize preferred_;
  ThemeColors theme_;
  std::function<void(QSize)> onResize_;
};

// The "Don't show again" box: an orange box with a white tick when checked, a 0xFFB5CCD8 border,
// 8 px, then its text.
class TickBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit TickBox(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The logo of the logo holder, rebuilt whenever the holder changes.
class CornerLogo : public QWidget {
  Q_OBJECT
 public:
  explicit CornerLogo(QWidget* parent = nullptr);

 private:
  void rebuild();
  QWidget* logo_ = nullptr;
};

}  // namespace kv
