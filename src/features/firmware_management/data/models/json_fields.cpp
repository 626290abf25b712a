/*
 * Reads single members of a decoded catalogue object for the models, turning absent and null ones
 * into empty values. A wrong type throws, which ends the reading of the whole catalogue.
 */
#include "features/firmware_management/data/models/json_fields.h"

#include <stdexcept>

namespace kv {

std::string textField(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  if (!it->is_string()) throw std::runtime_error(std::string("Invalid JSON: \"") + key + "\" must be a text");
  return it->get<std::string>();
}

std::vector<std::string> listField(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_array()) throw std::runtime_error(std::string("Invalid JSON: \"") + key + "\" must be a list");
  std::vector<std::string> items;
  for (const auto& element : *it) items.push_back(elementText(element));
  return items;
}

// Dumping a text would add quotes and escapes, so texts are taken directly.
std::string elementText(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

}  // namespace kv
