/*
 * Lists the properties whose sliders each section shows: three strategies take the list of their
 * group, one names its own.
 */
#include "features/property_controls/presentation/strategies/property_slider_strategies.h"

namespace kv {

namespace {

template <class Type>
std::vector<PropertyType> asPropertyTypes(const std::vector<Type>& types) {
  // Converts element by element and keeps the order, which is the order on screen.
  return {types.begin(), types.end()};
}

}  // namespace

std::vector<PropertyType> UvcPropertySliderStrategy::propertyTypes() const {
  return asPropertyTypes(properties(group_));
}

std::vector<PropertyType> IspPropertySliderStrategy::propertyTypes() const {
  return asPropertyTypes(properties(group_));
}

std::vector<PropertyType> IspImageAdjustPropertySliderStrategy::propertyTypes() const {
  // Spelled out here instead of looked up by group; moving an entry moves its slider.
  return asPropertyTypes(std::vector<IspPropertyType>{
      IspPropertyType::contrast, IspPropertyType::saturation, IspPropertyType::sharpness, IspPropertyType::denoise,
      IspPropertyType::backlightCompensation, IspPropertyType::brightness, IspPropertyType::jpegQuality});
}

std::vector<PropertyType> DisabledPropertySliderStrategy::propertyTypes() const {
  return asPropertyTypes(properties(group_));
}

}  // namespace kv
