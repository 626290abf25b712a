#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace kv {

// Raised when a present value of profile JSON has the wrong type; the message names the key.
class ProfileFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Typed reads of profile JSON. A member that is absent or null takes the fallback; a present
// value of another type raises ProfileFormatError. Integers are JSON integers within 32 bits
// (30.0 or 2^32 is no integer). `where` is the key path used in messages ("CameraProfile.Width").
namespace profile_json {

using Json = nlohmann::ordered_json;

// "a string", "an array", "a real number", ...
std::string describe(const Json& value);

// `value` must be an object.
void requireObject(const Json& value, const std::string& where);
int intOr(const Json& object, const char* key, int fallback, const std::string& where);
std::string textOr(const Json& object, const char* key, const std::string& fallback, const std::string& where);
// An object whose values are all integers, as key to value.
std::map<std::string, int> integerMap(const Json& value, const std::string& where);

}  // namespace profile_json
}  // namespace kv
