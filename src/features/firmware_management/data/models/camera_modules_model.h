#pragma once

#include <string>
#include <vector>

#include "core/platform/channel/method_reply.h"
#include "core/platform/insertion_ordered_map.h"
#include "features/firmware_management/domain/entities/camera_modules_entity.h"

namespace kv {

// One series as read from the module catalogue.
struct CameraSeriesModel {
  std::string interface;
  std::string firmwareList;
  std::vector<std::string> modules;

  static CameraSeriesModel fromJson(const json& object);
  json toJson() const;
  CameraSeriesEntity toEntity() const { return {interface, firmwareList, modules}; }
  bool operator==(const CameraSeriesModel&) const = default;
};

// The camera-module catalogue as read from its JSON (after its check). A missing "series" reads
// as an empty catalogue.
struct CameraModulesModel {
  InsertionOrderedMap<std::string, CameraSeriesModel> series;

  static CameraModulesModel fromJson(const json& object);
  json toJson() const;
  CameraModulesEntity toEntity() const;
  bool operator==(const CameraModulesModel&) const = default;
};

}  // namespace kv
