/*
 * Holds the top-level entries in a vector and builds the file's text from one piece per entry. The
 * values sit behind shared pointers to const, so copying a store copies keys and pointers, not
 * JSON trees.
 */
#include "features/profile_management/data/models/profile_store_object.h"

#include <algorithm>

namespace kv {

ProfileStoreObject ProfileStoreObject::fromJson(Json object) {
  ProfileStoreObject store;
  store.entries_.reserve(object.size());
  for (auto& [key, value] : object.get_ref<Json::object_t&>()) {
    store.entries_.push_back({key, std::make_shared<const Json>(std::move(value)), nullptr});
  }
  return store;
}

const ProfileStoreObject::Json* ProfileStoreObject::find(const std::string& key) const {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  return it == entries_.end() ? nullptr : it->value.get();
}

// Both branches store a null text, which makes textOf encode the entry again; a text kept from
// before would write the old value.
void ProfileStoreObject::set(const std::string& key, Json value) {
  auto shared = std::make_shared<const Json>(std::move(value));
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (it == entries_.end()) {
    entries_.push_back({key, std::move(shared), nullptr});
  } else {
    *it = {key, std::move(shared), nullptr};
  }
}

ProfileStoreObject::Json ProfileStoreObject::toJson() const {
  Json object = Json::object();
  for (const Entry& entry : entries_) object[entry.key] = *entry.value;
  return object;
}

const std::string& ProfileStoreObject::textOf(const Entry& entry) const {
  if (!entry.text) {
    // A value one level down is its own two-space text with every line after the first indented
    // by two more spaces (strings never hold a raw line break).
    const std::string own = entry.value->dump(2);
    // dump() on the key adds the quotes and escapes what JSON requires.
    std::string text = "  " + Json(entry.key).dump() + ": ";
    text.reserve(text.size() + own.size() + own.size() / 8);
    for (char c : own) {
      text += c;
      if (c == '\n') text += "  ";
    }
    entry.text = std::make_shared<const std::string>(std::move(text));
  }
  return *entry.text;
}

std::string ProfileStoreObject::dump() const {
  if (entries_.empty()) return "{}";
  // The 4 covers the opening and closing brace with their line breaks, and the 2 per entry its
  // comma and line break. This loop also makes each entry's text, so the second loop only joins
  // finished pieces.
  size_t size = 4;
  for (const Entry& entry : entries_) size += textOf(entry).size() + 2;
  std::string text;
  text.reserve(size);
  text += "{\n";
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0) text += ",\n";
    text += textOf(entries_[i]);
  }
  text += "\n}";
  return text;
}

}  // namespace kv
