#pragma once

#include <QWidget>
#include <functional>

namespace kv {
class ActionButton;
}

namespace kv::simulation_grid {

// An empty slot: the theme's primary colour with one large "camera" button as big as the slot.
class EmptySlotSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kIconSize = 120;

  explicit EmptySlotSection(std::function<void()> onPressed, QWidget* parent = nullptr);
  ActionButton* cameraButton() const { return button_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ActionButton* button_ = nullptr;
};

}  // namespace kv::simulation_grid
