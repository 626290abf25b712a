#pragma once

#include <QWidget>
#include <optional>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/property_controls/domain/entities/property_types.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/widgets/property_row_frame.h"

class QLabel;
class QLineEdit;
class QSlider;

namespace kv {

class ElidedLabel;
class ValueBoxEdit;

// One UVC or ISP property of the main camera as a row: its name, a slider and a value box. Every
// user change writes through the property's holder; state changes update the row in place.
class UnifiedPropertySlider : public PropertyRowFrame {
  Q_OBJECT
 public:
  static constexpr int kSliderWidth = 280;
  static constexpr int kBoxWidth = 75;
  static constexpr int kBoxHeight = 45;
  // Between the name, the slider and the box: small, so that the longest names ("Mjpg Quality")
  // have their width in the narrowest column.
  static constexpr int kRowGap = 4;

  static UnifiedPropertySlider* uvc(const CameraEntity& camera, UvcPropertyType type, bool showRangeLabels,
                                    QWidget* parent = nullptr);
  static UnifiedPropertySlider* isp(const CameraEntity& camera, IspPropertyType type, bool showRangeLabels = true,
                                    QWidget* parent = nullptr);

  UnifiedPropertySlider(PropertyKey key, bool showRangeLabels, QWidget* parent = nullptr);

  const PropertyKey& key() const { return key_; }
  bool isRowShown() const;
  QSlider* slider() const { return slider_; }
  QLineEdit* valueBox() const { return box_; }
  ElidedLabel* nameLabel() const { return name_; }
  QString rangeLabelText(int index) const;
  bool isEditing() const;

 private:
  void refresh();
  void showValues(const UnifiedPropertyState& state);
  void write(int value);
  void applyTypedText();
  void restoreBox();
  std::optional<UnifiedPropertyState> currentState() const;

  PropertyKey key_;
  bool showRangeLabels_;
  QWidget* row_ = nullptr;
  ElidedLabel* name_ = nullptr;
  QSlider* slider_ = nullptr;
  QWidget* rangeLabels_ = nullptr;
  QLabel* rangeTexts_[3] = {nullptr, nullptr, nullptr};
  QLineEdit* box_ = nullptr;
  ValueBoxEdit* boxEdit_ = nullptr;
  ProviderSubscription cameraSubscription_;
  ProviderSubscription stateSubscription_;
};

}  // namespace kv
