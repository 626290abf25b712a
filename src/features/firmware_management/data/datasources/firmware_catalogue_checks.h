#pragma once

#include <string>

#include "core/platform/channel/method_reply.h"

namespace kv {

// The checks a decoded catalogue passes before it is read. Each raises ServerException with the
// first failure's text, walking the document in order.

// "series" must be an object of series objects, each with "interface", "firmware_list" and a
// "modules" list.
void validateCameraModulesJson(const json& object);

// Pools ("_pool" keys) hold complete release objects; versions entries hold "stable" and "beta"
// lists; the document needs at least one top-level versions entry and one pool.
void validateFirmwareListJson(const json& object);
void validateFirmwareVersions(const std::string& key, const json& object);
void validateFirmwarePool(const std::string& key, const json& value);

}  // namespace kv
