#pragma once

#include "core/platform/channel/method_channel.h"
#include "features/property_controls/domain/entities/property_types.h"

namespace kv {

// The data-layer form of a range, built from the SDK's reply map.
struct PropertyRangeModel : PropertyRangeEntity {
  // Missing keys give min 0, max 100, step 1, default 0.
  static PropertyRangeModel fromSdkResponse(const json& map) {
    auto intOr = [&map](const char* key, int fallback) {
      return map.is_object() && map.contains(key) && map[key].is_number_integer() ? map[key].get<int>() : fallback;
    };
    PropertyRangeModel model;
    model.min = intOr("min", 0);
    model.max = intOr("max", 100);
    model.step = intOr("step", 1);
    model.defaultValue = intOr("default", 0);
    return model;
  }
  json toJson() const {
    json out = json::object();
    out["min"] = min;
    out["max"] = max;
    out["step"] = step;
    out["default"] = defaultValue;
    return out;
  }
};

}  // namespace kv
