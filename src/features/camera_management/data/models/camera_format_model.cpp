#include "features/camera_management/data/models/camera_format_model.h"

#include <stdexcept>

namespace kv {

namespace {
int readInt(const nlohmann::ordered_json& map, const char* key) {
  if (!map.is_object()) throw std::invalid_argument("Format entry is not a map: " + map.dump());
  const auto found = map.find(key);
  if (found == map.end() || found->is_null()) return 0;
  if (!found->is_number_integer()) {
    throw std::invalid_argument(std::string("Format entry \"") + key + "\" is not an integer: " + found->dump());
  }
  return found->get<int>();
}
}  // namespace

CameraFormatModel CameraFormatModel::fromMap(const nlohmann::ordered_json& map) {
  return CameraFormatModel(readInt(map, "mediatypeIdx"), readInt(map, "width"), readInt(map, "height"),
                           readInt(map, "framerate"), kyImageFormatFromValue(readInt(map, "format")));
}

std::vector<CameraFormatModel> CameraFormatModel::fromMapList(const std::vector<nlohmann::ordered_json>& maps) {
  std::vector<CameraFormatModel> models;
  models.reserve(maps.size());
  for (const auto& map : maps) models.push_back(fromMap(map));
  return models;
}

nlohmann::ordered_json CameraFormatModel::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["mediatypeIdx"] = mediatypeIdx();
  json["width"] = width();
  json["height"] = height();
  json["framerate"] = framerate();
  json["format"] = value(format());
  return json;
}

}  // namespace kv
