/*
 * Reads dotted version text as integers and trims blanks from text.
 */
#include "core/utils/version_parts.h"

#include <charconv>

namespace kv {

namespace {

std::optional<int64_t> integerOf(std::string_view part) {
  // from_chars accepts a minus sign but not a plus.
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  int64_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // The end check refuses "3b", where parsing stops after 3; a number too large for int64_t sets
  // the error.
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::vector<int64_t>> integerVersionParts(const std::string& version) {
  std::vector<int64_t> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = version.find('.', start);
    const auto part =
        std::string_view(version).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    auto value = integerOf(part);
    // An empty part fails too, so "1..2", "1.2." and empty text give no result.
    if (!value) return std::nullopt;
    parts.push_back(*value);
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

std::string trimmedText(const std::string& text) {
  const char* blanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  // For " ab " first is 1 and the last match 2, so the length is 2.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace kv
