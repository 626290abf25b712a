#pragma once

#include <string>
#include <vector>

#include "core/platform/channel/method_reply.h"

namespace kv {

// Tolerant readers of decoded catalogue members. A missing or null text reads as "", a missing
// or null list as an empty list; list elements become their text form. A member of another type
// raises std::runtime_error.
std::string textField(const json& object, const char* key);
std::vector<std::string> listField(const json& object, const char* key);
// A text element as it is; any other value as its JSON text ("1", "true", "null").
std::string elementText(const json& value);

}  // namespace kv
