#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kv {

// The store file's top-level object: device name to profile set, in file order. Copies share
// their entries, and each entry keeps its encoded text once made, so that writing a large store
// encodes only the entries that changed.
class ProfileStoreObject {
 public:
  using Json = nlohmann::ordered_json;

  ProfileStoreObject() = default;
  // `object` must be a JSON object.
  static ProfileStoreObject fromJson(Json object);

  // The entry's value, or null when there is none.
  const Json* find(const std::string& key) const;
  // Replaces the entry in its place, or adds it after the others.
  void set(const std::string& key, Json value);
  size_t size() const { return entries_.size(); }

  Json toJson() const;
  // The same text as toJson().dump(2): two spaces per level, "{}" when empty, no final line break.
  std::string dump() const;

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<const Json> value;
    // "  \"key\": <value at the first level>", made on first use.
    mutable std::shared_ptr<const std::string> text;
  };
  const std::string& textOf(const Entry& entry) const;

  std::vector<Entry> entries_;
};

}  // namespace kv
