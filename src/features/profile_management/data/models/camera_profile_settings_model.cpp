/*
 * Reads and writes the camera block of a profile member by member; the typed readers of
 * profile_json do the checking, so reading stops at the first member of the wrong type.
 */
#include "features/profile_management/data/models/camera_profile_settings_model.h"

#include "features/profile_management/data/models/profile_json_values.h"

namespace kv {

CameraProfileSettingsModel CameraProfileSettingsModel::fromJson(const nlohmann::ordered_json& json) {
  using namespace profile_json;
  const std::string where = "CameraProfile";
  requireObject(json, where);
  CameraProfileSettingsModel model;
  model.framerate = intOr(json, "Framerate", 30, where);
  model.height = intOr(json, "Height", 1080, where);
  model.pixelFormat = textOr(json, "PixelFormat", "MJPG", where);
  model.width = intOr(json, "Width", 1920, where);
  return model;
}

// ordered_json keeps insertion order, so the order of these assignments is the key order of the
// written text.
nlohmann::ordered_json CameraProfileSettingsModel::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["Framerate"] = framerate;
  json["Height"] = height;
  json["PixelFormat"] = pixelFormat;
  json["Width"] = width;
  return json;
}

}  // namespace kv
