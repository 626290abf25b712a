#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

namespace kv {

// A horizontal slider with two thumbs (start <= end). A drag moves only the thumb it was pressed
// on, snapped to the step; every move reports both values. Without a handler it is inert.
class RangeSlider : public QWidget {
  Q_OBJECT
 public:
  struct Config {
    double min = 0;
    double max = 1;
    double start = 0;
    double end = 1;
    double step = 1;
    QColor activeTrack;
    QColor inactiveTrack;
    QColor thumb;
    double thumbDiameter = 16;
    // Receives (start, end) on every move of a drag; none: the slider ignores the pointer.
    std::function<void(double start, double end)> onChanged;
    QString accessibleName;
    QString accessibleDescription;
  };

  static constexpr int kHeight = 40;
  // Room left and right of the track, so that a thumb at either end is drawn whole.
  static constexpr int kTrackInset = 12;

  explicit RangeSlider(Config config, QWidget* parent = nullptr);

  // Takes new values and colours; a drag in progress keeps its thumb.
  void setConfig(Config config);
  const Config& config() const { return config_; }
  double start() const { return start_; }
  double end() const { return end_; }
  bool isInteractive() const { return static_cast<bool>(config_.onChanged); }

  // Where a value lies on the widget, and the value under an x position (snapped, clamped).
  double positionOf(double value) const;
  double valueAt(double x) const;

  QSize sizeHint() const override { return {200, kHeight}; }
  QSize minimumSizeHint() const override { return {2 * kTrackInset + 20, kHeight}; }

 Q_SIGNALS:
  void valuesChanged(double start, double end);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Thumb { none, start, end, eitherOverlapping };
  void moveThumb(Thumb thumb, double x);

  Config config_;
  double start_ = 0;
  double end_ = 1;
  Thumb dragged_ = Thumb::none;
  double pressX_ = 0;
};

}  // namespace kv
