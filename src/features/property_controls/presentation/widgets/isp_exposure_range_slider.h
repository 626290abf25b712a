#pragma once

#include <QWidget>
#include <vector>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"

class QLabel;
class QLineEdit;

namespace kv {

class PropertyFailureLine;
class PropertyStatusView;
class RangeSlider;

// The lower and upper exposure time limits of the ISP automatic exposure: "Duration", a box per
// limit and a two-thumb slider over the exposure time's range. Writes only on the user's actions.
class IspExposureRangeSlider : public QWidget {
  Q_OBJECT
 public:
  explicit IspExposureRangeSlider(CameraEntity camera, QWidget* parent = nullptr);

  QString statusMessage() const;
  bool isLoadingShown() const;
  bool isRowShown() const;
  RangeSlider* rangeSlider() const { return slider_; }
  QLineEdit* minBox() const { return boxes_[0]; }
  QLineEdit* maxBox() const { return boxes_[1]; }
  QString failureText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void writeDragged(double start, double end);
  void applyTypedText(int box);
  void restoreBox(int box);

  CameraEntity camera_;
  PropertyStatusView* status_ = nullptr;
  QWidget* row_ = nullptr;
  RangeSlider* slider_ = nullptr;
  QLabel* rangeTexts_[2] = {nullptr, nullptr};
  QLineEdit* boxes_[2] = {nullptr, nullptr};
  bool editing_[2] = {false, false};
  bool acceptsInput_[2] = {false, false};
  PropertyFailureLine* failure_ = nullptr;
  std::vector<ProviderSubscription> subscriptions_;
};

}  // namespace kv
