/*
 * Reads the version file's JSON into a model, writes the model back as JSON and hands it on as the
 * domain entity. Small helpers decide for each member whether absence, null or a wrong type is
 * accepted. The running version comes from the caller: toJson writes it, but fromJson does not
 * look for it in the object.
 */
#include "features/app_update/data/models/app_version_model.h"

#include <stdexcept>

namespace kv {

namespace {

std::optional<std::string> optionalText(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::runtime_error(std::string("FormatException: \"") + key + "\" must be a text");
  return it->get<std::string>();
}

// Does not raise on an odd type. An empty array gives an empty list, which differs from none, and
// elements that are not texts are kept as their JSON text: ["Fix", 3] gives "Fix" and "3".
std::optional<std::vector<std::string>> releaseNotesOf(const json& object) {
  auto it = object.find("release_notes");
  if (it == object.end()) return std::nullopt;
  if (it->is_string()) return std::vector<std::string>{it->get<std::string>()};
  if (!it->is_array()) return std::nullopt;
  std::vector<std::string> notes;
  for (const auto& note : *it) notes.push_back(note.is_string() ? note.get<std::string>() : note.dump());
  return notes;
}

std::optional<int64_t> fileSizeOf(const json& object) {
  auto it = object.find("file_size_bytes");
  if (it == object.end() || it->is_null()) return std::nullopt;
  // A number written with a fraction is refused even when it is whole: 1024 passes, 1024.0 does
  // not.
  if (!it->is_number_integer()) throw std::runtime_error("FormatException: \"file_size_bytes\" must be an integer");
  return it->get<int64_t>();
}

json jsonOrNull(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

}  // namespace

AppVersionModel AppVersionModel::fromJson(const json& object, const std::string& currentVersion) {
  AppVersionModel model;
  model.currentVersion = currentVersion;
  // With "1.2.3" running and no "latest_version", both versions are "1.2.3", so the entity reports
  // no update.
  model.latestVersion = optionalText(object, "latest_version").value_or(currentVersion);
  model.downloadUrl = optionalText(object, "download_url").value_or("");
  model.updateUrl = optionalText(object, "update_url");
  model.supportUpdateMinVersion = optionalText(object, "support_update_min_version");
  model.releaseNotes = releaseNotesOf(object);
  model.fileSizeBytes = fileSizeOf(object);
  return model;
}

json AppVersionModel::toJson() const {
  // Absent values are written as null, not left out; fromJson reads null as absent, so the model
  // survives a round trip given the same running version.
  return json{{"current_version", currentVersion},
              {"latest_version", latestVersion},
              {"download_url", downloadUrl},
              {"update_url", jsonOrNull(updateUrl)},
              {"support_update_min_version", jsonOrNull(supportUpdateMinVersion)},
              {"release_notes", releaseNotes ? json(*releaseNotes) : json(nullptr)},
              {"file_size_bytes", fileSizeBytes ? json(*fileSizeBytes) : json(nullptr)}};
}

AppVersionEntity AppVersionModel::toEntity() const {
  // Filled by position, so the order must follow AppVersionEntity's fields; neighbours of the same
  // type could be swapped without a compile error.
  return {currentVersion, latestVersion, downloadUrl, updateUrl, supportUpdateMinVersion, releaseNotes, fileSizeBytes};
}

std::string AppVersionModel::toString() const {
  const std::string entity = toEntity().toString();
  // The first '(' ends the type name and precedes any value, so only the name is replaced.
  return "AppVersionModel" + entity.substr(entity.find('('));
}

}  // namespace kv
