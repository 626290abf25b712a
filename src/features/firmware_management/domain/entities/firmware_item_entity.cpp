/*
 * Makes beta-marked copies of a release and writes a release as text.
 */
#include "features/firmware_management/domain/entities/firmware_item_entity.h"

#include "features/firmware_management/domain/entities/entity_text.h"

namespace kv {

FirmwareItemEntity FirmwareItemEntity::asBeta() const {
  // Works on a copy, so the release held in the pool keeps isBeta false.
  FirmwareItemEntity copy = *this;
  copy.isBeta = true;
  return copy;
}

std::string FirmwareItemEntity::toString() const {
  // The type is optional and is tested before it is dereferenced; a missing one is written as
  // "null".
  return "FirmwareItemEntity(version: " + version + ", url: " + url + ", date: " + date + ", note: " + listText(note) +
         ", firmwareType: " + (firmwareType ? kv::toString(*firmwareType) : std::string("null")) +
         ", isBeta: " + (isBeta ? "true" : "false") + ")";
}

}  // namespace kv
