/*
 * Resolves catalogue entries to releases in two steps: an entry lists version keys, and a pool
 * maps those keys to the releases. The four public lookups differ only in the entry name, the pool
 * owner and the beta flag they pass to itemsOf, which does the joining. The product lookups first
 * send the name through productEntryName.
 */
#include "features/firmware_management/domain/entities/firmware_list_entity.h"

#include "features/firmware_management/domain/entities/entity_text.h"

namespace kv {

namespace {

constexpr const char* kColourSuffix = "-C";

// Writes a map as "{k: v, k2: v2}" in insertion order; valueText turns a value into text, which
// lets toString nest one call inside another for the pools.
template <class V, class F>
std::string mapText(const InsertionOrderedMap<std::string, V>& map, F valueText) {
  std::string text = "{";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) text += ", ";
    first = false;
    text += key + ": " + valueText(value);
  }
  return text + "}";
}

}  // namespace

std::string FirmwareVersionsEntity::toString() const {
  return "FirmwareVersionsEntity(stable: " + listText(stable) + ", beta: " + listText(beta) + ")";
}

std::vector<FirmwareItemEntity> FirmwareListEntity::itemsOf(const std::string& entryKey,
                                                            const std::string& poolOwnerKey, bool beta) const {
  const FirmwareVersionsEntity* versions = firmwareVersions.find(entryKey);
  const FirmwarePool* pool = firmwarePools.find(poolOwnerKey + "_pool");
  // A missing entry or pool gives the same empty list as an entry without versions, so callers
  // cannot tell these cases apart.
  if (!versions || !pool) return {};
  std::vector<FirmwareItemEntity> items;
  // The entry's list sets the order, not the pool: keys "2", "1" give release 2 first even if the
  // pool holds 1 first.
  for (const auto& versionKey : beta ? versions->beta : versions->stable) {
    const FirmwareItemEntity* item = pool->find(versionKey);
    if (!item) continue;
    items.push_back(beta ? item->asBeta() : *item);
  }
  return items;
}

std::vector<FirmwareItemEntity> FirmwareListEntity::getStableFirmwareItems(const std::string& key) const {
  return itemsOf(key, key, false);
}

std::vector<FirmwareItemEntity> FirmwareListEntity::getBetaFirmwareItems(const std::string& key) const {
  return itemsOf(key, key, true);
}

std::vector<FirmwareItemEntity> FirmwareListEntity::getStableFirmwareItemsForProduct(const std::string& key,
                                                                                     const std::string& product) const {
  // The entry comes from the product but the pool from the key: "isp_firmware" with "M-C" reads
  // the entry "M" and the pool "isp_firmware_pool".
  return itemsOf(productEntryName(key, product), key, false);
}

std::vector<FirmwareItemEntity> FirmwareListEntity::getBetaFirmwareItemsForProduct(const std::string& key,
                                                                                   const std::string& product) const {
  return itemsOf(productEntryName(key, product), key, true);
}

std::string FirmwareListEntity::toString() const {
  return "FirmwareListEntity(firmwareVersions: " +
         mapText(firmwareVersions, [](const FirmwareVersionsEntity& v) { return v.toString(); }) + ", firmwarePools: " +
         mapText(firmwarePools,
                 [](const FirmwarePool& pool) {
                   return mapText(pool, [](const FirmwareItemEntity& item) { return item.toString(); });
                 }) +
         ")";
}

std::string productEntryName(const std::string& key, const std::string& product) {
  const std::string suffix = kColourSuffix;
  // The size test comes first because the unsigned subtraction after it would wrap around for a
  // name shorter than the suffix.
  if (key == kSensorCatalogueKey && product.size() >= suffix.size() &&
      product.compare(product.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return product.substr(0, product.size() - suffix.size());
  }
  return product;
}

}  // namespace kv
