/*
 * Sorts the members of the firmware catalogue into versions entries and pools, and converts both
 * to entities or back to JSON. Reading depends on the order of the tests in
 * FirmwareListModel::fromJson, which uses the member's content first and its key second. Writing
 * flattens product groups: their products and the joined entry come out as top-level versions
 * entries.
 */
#include "features/firmware_management/data/models/firmware_list_model.h"

#include "features/firmware_management/data/models/json_fields.h"

namespace kv {

namespace {

constexpr std::string_view kPoolSuffix = "_pool";

FirmwarePoolModel poolFromJson(const json& object) {
  FirmwarePoolModel pool;
  for (const auto& [versionKey, release] : object.items()) {
    // A release that is not an object is skipped, so one bad member does not cost the rest of the
    // pool.
    if (release.is_object()) pool.set(versionKey, FirmwareItemModel::fromJson(release));
  }
  return pool;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& items) {
  to.insert(to.end(), items.begin(), items.end());
}

}  // namespace

bool isVersionsEntry(const json& value) {
  return value.is_object() && (value.contains("stable") || value.contains("beta"));
}

// The size test keeps the subtraction from wrapping for keys shorter than the suffix. "_pool" on
// its own counts as a pool key.
bool isPoolKey(const std::string& key) {
  return key.size() >= kPoolSuffix.size() &&
         key.compare(key.size() - kPoolSuffix.size(), kPoolSuffix.size(), kPoolSuffix.data(), kPoolSuffix.size()) == 0;
}

FirmwareItemModel FirmwareItemModel::fromJson(const json& object) {
  return {textField(object, "version"), textField(object, "url"), textField(object, "date"), listField(object, "note")};
}

json FirmwareItemModel::toJson() const {
  return json{{"version", version}, {"url", url}, {"date", date}, {"note", note}};
}

FirmwareVersionsModel FirmwareVersionsModel::fromJson(const json& object) {
  return {listField(object, "stable"), listField(object, "beta")};
}

json FirmwareVersionsModel::toJson() const { return json{{"stable", stable}, {"beta", beta}}; }

FirmwareListModel FirmwareListModel::fromJson(const json& object) {
  FirmwareListModel model;
  for (const auto& [key, value] : object.items()) {
    if (!value.is_object()) continue;
    // Content wins over the name: "a_pool" holding a member "beta" is read as versions, not as a
    // pool.
    if (isVersionsEntry(value)) {
      model.firmwareVersions.set(key, FirmwareVersionsModel::fromJson(value));
    } else if (isPoolKey(key)) {
      model.firmwarePools.set(key, poolFromJson(value));
    } else {
      // For a group "G" with A (stable 1, 2) and B (stable 3), this yields entries A, B and G,
      // where G has stable 1, 2, 3. Repeated versions are kept.
      FirmwareVersionsModel joined;
      bool hasProducts = false;
      for (const auto& [product, entry] : value.items()) {
        if (!isVersionsEntry(entry)) continue;
        FirmwareVersionsModel versions = FirmwareVersionsModel::fromJson(entry);
        append(joined.stable, versions.stable);
        // Both joins copy from versions, so they must come before it is moved into the map.
        append(joined.beta, versions.beta);
        model.firmwareVersions.set(product, std::move(versions));
        hasProducts = true;
      }
      // A group in which no member is a versions entry leaves no trace, rather than an empty
      // entry.
      if (hasProducts) model.firmwareVersions.set(key, std::move(joined));
    }
  }
  return model;
}

json FirmwareListModel::toJson() const {
  json out = json::object();
  for (const auto& [key, versions] : firmwareVersions) out[key] = versions.toJson();
  for (const auto& [key, pool] : firmwarePools) {
    json releases = json::object();
    for (const auto& [versionKey, item] : pool) releases[versionKey] = item.toJson();
    out[key] = releases;
  }
  return out;
}

FirmwareListEntity FirmwareListModel::toEntity() const {
  FirmwareListEntity entity;
  for (const auto& [key, versions] : firmwareVersions) entity.firmwareVersions.set(key, versions.toEntity());
  for (const auto& [key, pool] : firmwarePools) {
    FirmwarePool items;
    for (const auto& [versionKey, item] : pool) items.set(versionKey, item.toEntity());
    entity.firmwarePools.set(key, std::move(items));
  }
  return entity;
}

}  // namespace kv
