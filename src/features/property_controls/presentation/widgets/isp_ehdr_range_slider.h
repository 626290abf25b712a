#pragma once

#include <QSize>
#include <QString>
#include <QWidget>
#include <vector>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/property_controls/domain/entities/property_types.h"
#include "features/property_controls/presentation/widgets/property_row_frame.h"

class QLabel;
class QLineEdit;

namespace kv {

class RangeSlider;
class ValueBoxEdit;

// A grey eHDR row that takes no input: the title and a slider from 1 to `end` with its thumbs at
// both ends, optionally with the labels "1" and the end below it.
class IspEhdrStaticRow : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    QSize titleBox;
    int inactiveAlpha;
    bool showLabels;
  };
  // The row of a switched-off eHDR pair without a range, and the row of the camera without eHDR.
  static Look offLook() { return {{70, 55}, 50, true}; }
  static Look unsupportedLook() { return {{120, 50}, 100, false}; }
  // 128 for the ratio pair, 4 for the exposure pair.
  static int endFor(IspPropertyType lowerType) { return lowerType == IspPropertyType::ehdrRatioMin ? 128 : 4; }

  IspEhdrStaticRow(const QString& title, int end, Look look, QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }
  RangeSlider* rangeSlider() const { return slider_; }
  // The texts under the slider; empty without labels.
  QStringList labelTexts() const;

 private:
  QLabel* title_ = nullptr;
  RangeSlider* slider_ = nullptr;
  QLabel* labels_[2] = {nullptr, nullptr};
};

// A pair of eHDR properties (lower and upper) of the camera as a two-thumb row with a box per value.
// Usable while `isEnabled` (eHDR switched on); otherwise grey with the values kept. Writes only on
// the user's actions: a drag writes the lower then the upper value on every move.
class IspEhdrRangeSlider : public PropertyRowFrame {
  Q_OBJECT
 public:
  static constexpr int kControlNameTitleWidth = 70;

  IspEhdrRangeSlider(CameraEntity camera, IspPropertyType lowerType, IspPropertyType upperType, QString title,
                     bool isEnabled, QWidget* parent = nullptr);

  void setRangeEnabled(bool isEnabled);
  bool isRangeEnabled() const { return isEnabled_; }

  bool isRowShown() const;
  bool isStaticRowShown() const;
  QLabel* titleLabel() const { return title_; }
  RangeSlider* rangeSlider() const { return slider_; }
  QLineEdit* lowerBox() const { return boxes_[0]; }
  QLineEdit* upperBox() const { return boxes_[1]; }
  QStringList rangeLabelTexts() const;
  IspEhdrStaticRow* staticRow() const { return staticRow_; }

 private:
  void refresh();
  void showValues(int lo, int hi, int step, int lower, int upper);
  void writeDragged(double start, double end);
  void applyTypedText(int box);
  void restoreBox(int box);
  void applyColors();

  CameraEntity camera_;
  IspPropertyType types_[2];
  QString titleText_;
  bool isEnabled_;
  QWidget* row_ = nullptr;
  QLabel* title_ = nullptr;
  RangeSlider* slider_ = nullptr;
  QLabel* rangeTexts_[2] = {nullptr, nullptr};
  QLineEdit* boxes_[2] = {nullptr, nullptr};
  ValueBoxEdit* boxEdits_[2] = {nullptr, nullptr};
  IspEhdrStaticRow* staticRow_ = nullptr;
  std::vector<ProviderSubscription> subscriptions_;
};

}  // namespace kv
