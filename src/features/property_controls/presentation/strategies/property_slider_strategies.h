#pragma once

// Which sliders each control section shows, in order. The rules live here (no widgets);
// buildPropertySliders makes the views.

#include <vector>

#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/property_controls/domain/entities/property_types.h"

class QWidget;

namespace kv {

class PropertySliderStrategy {
 public:
  virtual ~PropertySliderStrategy() = default;

  // The section's properties, in the order their sliders are shown.
  virtual std::vector<PropertyType> propertyTypes() const = 0;
  // Grey placeholders that read and write nothing.
  virtual bool isPlaceholder() const { return false; }

  // One view per property, a gap 12 high between two; the placeholders ignore the camera.
  std::vector<QWidget*> buildPropertySliders(const CameraEntity& camera, bool showRangeLabels,
                                             QWidget* parent = nullptr) const;
};

class UvcPropertySliderStrategy : public PropertySliderStrategy {
 public:
  explicit UvcPropertySliderStrategy(UvcPropertyGroup group) : group_(group) {}
  std::vector<PropertyType> propertyTypes() const override;

 private:
  UvcPropertyGroup group_;
};

class IspPropertySliderStrategy : public PropertySliderStrategy {
 public:
  explicit IspPropertySliderStrategy(IspPropertyGroup group) : group_(group) {}
  std::vector<PropertyType> propertyTypes() const override;

 private:
  IspPropertyGroup group_;
};

// Contrast, saturation, sharpness, denoise, backlight compensation, brightness, JPEG quality.
class IspImageAdjustPropertySliderStrategy : public PropertySliderStrategy {
 public:
  std::vector<PropertyType> propertyTypes() const override;
};

class DisabledPropertySliderStrategy : public PropertySliderStrategy {
 public:
  explicit DisabledPropertySliderStrategy(UvcPropertyGroup group) : group_(group) {}
  std::vector<PropertyType> propertyTypes() const override;
  bool isPlaceholder() const override { return true; }

 private:
  UvcPropertyGroup group_;
};

}  // namespace kv
