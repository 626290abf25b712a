#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace kv {

// A ring of 75 x 75 with a stroke of 6: filled to a fraction, or spinning without a value.
class FirmwareProgressRing : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 75;
  static constexpr int kStroke = 6;

  explicit FirmwareProgressRing(QWidget* parent = nullptr);

  // 0 to 1, or none to spin.
  void setValue(std::optional<double> value);
  const std::optional<double>& value() const { return value_; }
  void setColors(QColor ring, QColor track);
  QColor ringColor() const { return ring_; }
  QColor trackColor() const { return track_; }
  // The arc painted now, in degrees (360 is the whole ring).
  double arcDegrees() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void updateTimer();

  std::optional<double> value_;
  QColor ring_;
  QColor track_;
  int angle_ = 0;
  int timerId_ = 0;
};

}  // namespace kv
