#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// The parts of a version split at every ".", each read as a decimal integer (an optional sign,
// then digits); none when any part is not one.
std::optional<std::vector<int64_t>> integerVersionParts(const std::string& version);

// The text without leading and trailing blanks (spaces, tabs, line breaks).
std::string trimmedText(const std::string& text);

}  // namespace kv
