/*
 * Converts the module catalogue between its JSON, the models and the domain entities. The
 * catalogue model walks the "series" object and hands each member to the series model, which reads
 * its fields through the tolerant readers.
 */
#include "features/firmware_management/data/models/camera_modules_model.h"

#include "features/firmware_management/data/models/json_fields.h"

namespace kv {

CameraSeriesModel CameraSeriesModel::fromJson(const json& object) {
  return {textField(object, "interface"), textField(object, "firmware_list"), listField(object, "modules")};
}

json CameraSeriesModel::toJson() const {
  return json{{"interface", interface}, {"firmware_list", firmwareList}, {"modules", modules}};
}

CameraModulesModel CameraModulesModel::fromJson(const json& object) {
  CameraModulesModel model;
  auto it = object.find("series");
  // A null "series" must stop here too, since it has no members to read; the result is the empty
  // catalogue.
  if (it == object.end() || it->is_null()) return model;
  for (const auto& [name, value] : it->items()) model.series.set(name, CameraSeriesModel::fromJson(value));
  return model;
}

json CameraModulesModel::toJson() const {
  // Starts as an object so that an empty catalogue writes {} and not null.
  json series = json::object();
  for (const auto& [name, entry] : this->series) series[name] = entry.toJson();
  return json{{"series", series}};
}

CameraModulesEntity CameraModulesModel::toEntity() const {
  CameraModulesEntity entity;
  for (const auto& [name, entry] : series) entity.series.set(name, entry.toEntity());
  return entity;
}

}  // namespace kv
