#pragma once

#include <string>
#include <vector>

#include "core/platform/channel/method_reply.h"
#include "core/platform/insertion_ordered_map.h"
#include "features/firmware_management/domain/entities/firmware_list_entity.h"

namespace kv {

// One release of a pool, read with isBeta false.
struct FirmwareItemModel {
  std::string version;
  std::string url;
  std::string date;
  std::vector<std::string> note;

  static FirmwareItemModel fromJson(const json& object);
  json toJson() const;
  FirmwareItemEntity toEntity() const { return {version, url, date, note, std::nullopt, false}; }
  bool operator==(const FirmwareItemModel&) const = default;
};

// The stable and beta version keys of one entry.
struct FirmwareVersionsModel {
  std::vector<std::string> stable;
  std::vector<std::string> beta;

  static FirmwareVersionsModel fromJson(const json& object);
  json toJson() const;
  FirmwareVersionsEntity toEntity() const { return {stable, beta}; }
  bool operator==(const FirmwareVersionsModel&) const = default;
};

using FirmwarePoolModel = InsertionOrderedMap<std::string, FirmwareItemModel>;

// The firmware catalogue as read from its JSON (after its check). Top-level members in document
// order: non-objects are ignored; an object with "stable" or "beta" is a versions entry; a key
// ending in "_pool" is a pool; any other object is a product group, whose versions members become
// entries of their own and, joined in member order, one more entry under the group's key.
struct FirmwareListModel {
  InsertionOrderedMap<std::string, FirmwareVersionsModel> firmwareVersions;
  InsertionOrderedMap<std::string, FirmwarePoolModel> firmwarePools;

  static FirmwareListModel fromJson(const json& object);
  // All versions entries followed by all pools.
  json toJson() const;
  FirmwareListEntity toEntity() const;
  bool operator==(const FirmwareListModel&) const = default;
};

// An object with a member "stable" or a member "beta".
bool isVersionsEntry(const json& value);
bool isPoolKey(const std::string& key);

}  // namespace kv
