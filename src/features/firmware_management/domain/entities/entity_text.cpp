/*
 * Joins list items with ", " inside brackets and stands "null" in for a missing value; an empty
 * list gives "[]".
 */
#include "features/firmware_management/domain/entities/entity_text.h"

namespace kv {

std::string listText(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ", ";
    text += items[i];
  }
  return text + "]";
}

std::string optionalText(const std::optional<std::string>& value) { return value.value_or("null"); }

}  // namespace kv
