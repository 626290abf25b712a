#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

class ExpandableSection;
class ModeToggleStrategy;
class PropertySliderStrategy;

// A control section: an open ExpandableSection with the section title and the content that the
// subclass gives, in the shared order (subtitle, toggle, sliders, ISP dropdowns).
class BaseExpandableControlSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kDefaultSubtitle = "Real-time dynamic adjustment";

  const QString& title() const { return title_; }
  const CameraEntity& camera() const { return camera_; }
  ExpandableSection* section() const { return section_; }
  // The content column inside the frame.
  QWidget* content() const { return content_; }

  virtual bool isIspMode() const = 0;
  virtual bool isImageAdjust() const = 0;
  virtual bool isRegionOfInterest() const { return false; }
  virtual QString getSubtitleText() const = 0;

 protected:
  BaseExpandableControlSection(QString title, CameraEntity camera, QWidget* parent);

  // The toggle at the top of the content (null: none) and the slider views, made for `parent`.
  virtual QWidget* buildModeToggle(QWidget* parent) = 0;
  virtual std::vector<QWidget*> buildPropertySliders(QWidget* parent) = 0;

  // Builds the frame and its content; the subclass calls it once, at the end of its constructor.
  void buildSection();

 private:
  QString title_;
  CameraEntity camera_;
  ExpandableSection* section_ = nullptr;
  QWidget* content_ = nullptr;
};

// A section of a mode toggle and a column of sliders, with the ISP Filter and Flick Mode dropdowns
// in an ISP Image Adjust section and Flip Mode in the ISP Region of Interest section.
class UnifiedExpandableControlSection : public BaseExpandableControlSection {
  Q_OBJECT
 public:
  UnifiedExpandableControlSection(QString title, CameraEntity camera,
                                  std::shared_ptr<const ModeToggleStrategy> modeToggleStrategy,
                                  std::shared_ptr<const PropertySliderStrategy> propertySliderStrategy,
                                  bool isIspMode = false, bool isImageAdjust = false, bool isRegionOfInterest = false,
                                  std::optional<QString> subtitle = std::nullopt, bool showRangeLabels = true,
                                  QWidget* parent = nullptr);

  bool isIspMode() const override { return isIspMode_; }
  bool isImageAdjust() const override { return isImageAdjust_; }
  bool isRegionOfInterest() const override { return isRegionOfInterest_; }
  QString getSubtitleText() const override;
  bool showRangeLabels() const { return showRangeLabels_; }
  const std::shared_ptr<const ModeToggleStrategy>& modeToggleStrategy() const { return modeToggleStrategy_; }
  const std::shared_ptr<const PropertySliderStrategy>& propertySliderStrategy() const {
    return propertySliderStrategy_;
  }

 protected:
  QWidget* buildModeToggle(QWidget* parent) override;
  std::vector<QWidget*> buildPropertySliders(QWidget* parent) override;

 private:
  std::shared_ptr<const ModeToggleStrategy> modeToggleStrategy_;
  std::shared_ptr<const PropertySliderStrategy> propertySliderStrategy_;
  bool isIspMode_;
  bool isImageAdjust_;
  bool isRegionOfInterest_;
  std::optional<QString> subtitle_;
  bool showRangeLabels_;
};

}  // namespace kv
