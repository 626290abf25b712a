#include "features/firmware_management/data/datasources/firmware_catalogue_checks.h"

#include "core/errors/exceptions.h"
#include "features/firmware_management/data/models/firmware_list_model.h"

namespace kv {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

void validateCameraModulesJson(const json& object) {
  auto series = object.find("series");
  if (series == object.end()) throw ServerException("Camera modules JSON missing required \"series\" field");
  if (!series->is_object()) throw ServerException("Camera modules JSON \"series\" field must be an object");
  for (const auto& [name, value] : series->items()) {
    if (!value.is_object()) throw ServerException("Series " + quoted(name) + " must be an object");
    for (const char* field : {"interface", "firmware_list", "modules"}) {
      if (!value.contains(field)) {
        throw ServerException("Series " + quoted(name) + " missing required field " + quoted(field));
      }
    }
    if (!value["modules"].is_array()) throw ServerException("Series " + quoted(name) + " modules field must be a list");
  }
}

void validateFirmwareVersions(const std::string& key, const json& object) {
  for (const char* list : {"stable", "beta"}) {
    auto it = object.find(list);
    if (it != object.end() && !it->is_array()) {
      throw ServerException("Firmware version " + quoted(key) + " " + list + " field must be a list");
    }
  }
}

void validateFirmwarePool(const std::string& key, const json& value) {
  if (!value.is_object()) throw ServerException("Firmware pool " + quoted(key) + " must be an object");
  for (const auto& [versionKey, release] : value.items()) {
    if (!release.is_object()) {
      throw ServerException("Firmware item " + quoted(versionKey) + " in pool " + quoted(key) + " must be an object");
    }
    for (const char* field : {"version", "url", "date", "note"}) {
      if (!release.contains(field)) {
        throw ServerException("Firmware item " + quoted(versionKey) + " missing required field " + quoted(field));
      }
    }
    if (!release["note"].is_array()) {
      throw ServerException("Firmware item " + quoted(versionKey) + " note field must be a list");
    }
  }
}

void validateFirmwareListJson(const json& object) {
  bool hasVersions = false;
  bool hasPool = false;
  for (const auto& [key, value] : object.items()) {
    if (isPoolKey(key)) {
      validateFirmwarePool(key, value);
      hasPool = true;
    } else if (isVersionsEntry(value)) {
      validateFirmwareVersions(key, value);
      hasVersions = true;
    }
  }
  if (!hasVersions) throw ServerException("Firmware list JSON missing firmware version entries");
  if (!hasPool) throw ServerException("Firmware list JSON missing firmware pool entries");
}

}  // namespace kv
