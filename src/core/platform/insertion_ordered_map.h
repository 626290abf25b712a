#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kv {

// A map that keeps its keys in the order they were first inserted (document order of a decoded
// JSON object). Setting an existing key replaces its value in place. Lookups are linear: meant
// for the small maps of catalogue data.
template <class K, class V>
class InsertionOrderedMap {
 public:
  using Entry = std::pair<K, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  void set(const K& key, V value) {
    for (auto& entry : entries_) {
      if (entry.first == key) {
        entry.second = std::move(value);
        return;
      }
    }
    entries_.emplace_back(key, std::move(value));
  }
  const V* find(const K& key) const {
    for (const auto& entry : entries_) {
      if (entry.first == key) return &entry.second;
    }
    return nullptr;
  }
  bool contains(const K& key) const { return find(key) != nullptr; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  bool operator==(const InsertionOrderedMap&) const = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace kv
