#pragma once

#include <QWidget>
#include <vector>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/property_controls/presentation/widgets/property_row_frame.h"

class QLabel;
class QLineEdit;

namespace kv {

class RangeSlider;
class ValueBoxEdit;

// The lower and upper exposure time limits of the ISP automatic exposure: "Duration", a box per
// limit and a two-thumb slider over the exposure time's range. Writes only on the user's actions.
class IspExposureRangeSlider : public PropertyRowFrame {
  Q_OBJECT
 public:
  explicit IspExposureRangeSlider(CameraEntity camera, QWidget* parent = nullptr);

  bool isRowShown() const;
  RangeSlider* rangeSlider() const { return slider_; }
  QLineEdit* minBox() const { return boxes_[0]; }
  QLineEdit* maxBox() const { return boxes_[1]; }

 private:
  void refresh();
  void writeDragged(double start, double end);
  void applyTypedText(int box);
  void restoreBox(int box);

  CameraEntity camera_;
  QWidget* row_ = nullptr;
  RangeSlider* slider_ = nullptr;
  QLabel* rangeTexts_[2] = {nullptr, nullptr};
  QLineEdit* boxes_[2] = {nullptr, nullptr};
  ValueBoxEdit* boxEdits_[2] = {nullptr, nullptr};
  std::vector<ProviderSubscription> subscriptions_;
};

}  // namespace kv
