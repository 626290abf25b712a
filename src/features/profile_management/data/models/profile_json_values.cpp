/*
 * Typed reading of profile JSON for the model classes. The readers of single members settle first
 * whether the member is there, then check its kind and throw with the joined key path and a
 * description of what was found. Single integers and the values of a whole map pass through the
 * same toInt check.
 */
#include "features/profile_management/data/models/profile_json_values.h"

#include <cstdint>
#include <limits>

namespace kv::profile_json {
namespace {

std::string quotedWhere(const std::string& where) { return "\"" + where + "\""; }

// An empty `where` stands for the top level: "UID" stays "UID", while "CameraProfile" and "Width"
// give "CameraProfile.Width".
std::string join(const std::string& where, const std::string& key) { return where.empty() ? key : where + "." + key; }

bool isInt32(const Json& value) {
  // Compared as unsigned, because a number beyond the int64_t range would turn negative when read
  // as signed: 2^64 - 1 would become -1 and pass the range test below.
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()};
  if (!value.is_number_integer()) return false;
  const int64_t number = value.get<int64_t>();
  return number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max();
}

int toInt(const Json& value, const std::string& where) {
  if (!value.is_number_integer()) {
    throw ProfileFormatError(quotedWhere(where) + " must be an integer, not " + describe(value));
  }
  if (!isInt32(value)) throw ProfileFormatError(quotedWhere(where) + " must be a 32-bit integer, not " + value.dump());
  return static_cast<int>(value.get<int64_t>());
}

}  // namespace

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::number_float:
      return "a real number";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "an integer";
    default:
      return "a value of another kind";
  }
}

void requireObject(const Json& value, const std::string& where) {
  if (!value.is_object()) throw ProfileFormatError(quotedWhere(where) + " must be an object, not " + describe(value));
}

int intOr(const Json& object, const char* key, int fallback, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  return toInt(*it, join(where, key));
}

std::string textOr(const Json& object, const char* key, const std::string& fallback, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  if (!it->is_string())
    throw ProfileFormatError(quotedWhere(join(where, key)) + " must be a string, not " + describe(*it));
  return it->get<std::string>();
}

// A null item is refused here, unlike in intOr, since a map entry has no fallback to take.
// std::map sorts by key, so the order of the JSON members is not kept.
std::map<std::string, int> integerMap(const Json& value, const std::string& where) {
  requireObject(value, where);
  std::map<std::string, int> map;
  for (const auto& [key, item] : value.items()) map[key] = toInt(item, join(where, key));
  return map;
}

}  // namespace kv::profile_json
