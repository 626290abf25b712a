#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv {

// Text forms of entity fields, as the entities' log texts write them: a list as "[a, b]", a
// missing value as "null".
std::string listText(const std::vector<std::string>& items);
std::string optionalText(const std::optional<std::string>& value);

}  // namespace kv
