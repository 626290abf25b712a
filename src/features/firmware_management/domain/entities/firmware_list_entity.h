#pragma once

#include <string>
#include <vector>

#include "core/platform/insertion_ordered_map.h"
#include "features/firmware_management/domain/entities/firmware_item_entity.h"

namespace kv {

// The catalogue key of the sensor (ISP) firmware releases.
inline constexpr const char* kSensorCatalogueKey = "isp_firmware";

// The stable and beta version keys of one catalogue entry, in catalogue order; the first stable
// key is the latest release.
struct FirmwareVersionsEntity {
  std::vector<std::string> stable;
  std::vector<std::string> beta;

  std::string toString() const;
  bool operator==(const FirmwareVersionsEntity&) const = default;
};

using FirmwarePool = InsertionOrderedMap<std::string, FirmwareItemEntity>;

// The firmware catalogue: versions entries (top-level, product and group entries in the order
// they were read) and the pools of releases by version key.
struct FirmwareListEntity {
  InsertionOrderedMap<std::string, FirmwareVersionsEntity> firmwareVersions;
  InsertionOrderedMap<std::string, FirmwarePool> firmwarePools;

  // The releases of the entry `key` from the pool `key` + "_pool", in list order; keys without a
  // release are skipped; nothing when the entry or the pool is missing. Beta releases are copies
  // with isBeta true.
  std::vector<FirmwareItemEntity> getStableFirmwareItems(const std::string& key) const;
  std::vector<FirmwareItemEntity> getBetaFirmwareItems(const std::string& key) const;
  // The entry `product` with the pool of `key`; for "isp_firmware" a trailing "-C" of the product
  // is removed first.
  std::vector<FirmwareItemEntity> getStableFirmwareItemsForProduct(const std::string& key,
                                                                   const std::string& product) const;
  std::vector<FirmwareItemEntity> getBetaFirmwareItemsForProduct(const std::string& key,
                                                                 const std::string& product) const;

  std::string toString() const;
  bool operator==(const FirmwareListEntity&) const = default;

 private:
  std::vector<FirmwareItemEntity> itemsOf(const std::string& entryKey, const std::string& poolOwnerKey,
                                          bool beta) const;
};

// "M-C" gives "M" for the sensor catalogue key; other names and keys stay as they are.
std::string productEntryName(const std::string& key, const std::string& product);

}  // namespace kv
