#pragma once

#include <QWidget>

#include <vector>

#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/property_controls/domain/entities/property_types.h"

class QLineEdit;
class QSlider;

namespace kv {

class ElidedLabel;

// The grey placeholder of a UVC property while no camera is selected: its name, a slider at 50
// of 0..100 with ticks every 25, and "0". Reads and writes nothing.
class DisabledPropertySlider : public QWidget {
  Q_OBJECT
 public:
  DisabledPropertySlider(UvcPropertyType type, bool showRangeLabels, QWidget* parent = nullptr);

  ElidedLabel* nameLabel() const { return name_; }
  QSlider* slider() const { return slider_; }
  QLineEdit* valueBox() const { return box_; }

 private:
  ElidedLabel* name_ = nullptr;
  QSlider* slider_ = nullptr;
  QLineEdit* box_ = nullptr;
};

// The views of a group's properties with a gap 12 high between two.
struct PropertySliderSpacing {
  static constexpr int kGap = 12;
  static std::vector<QWidget*> apply(std::vector<QWidget*> views, QWidget* parent);
};

struct UvcPropertySliderFactory {
  static std::vector<QWidget*> createSliders(const CameraEntity& camera, UvcPropertyGroup group, bool showRangeLabels,
                                             QWidget* parent = nullptr);
};
struct IspPropertySliderFactory {
  static std::vector<QWidget*> createSliders(const CameraEntity& camera, IspPropertyGroup group, bool showRangeLabels,
                                             QWidget* parent = nullptr);
};
struct DisabledPropertySliderFactory {
  static std::vector<QWidget*> createSliders(UvcPropertyGroup group, bool showRangeLabels, QWidget* parent = nullptr);
};

}  // namespace kv
