#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace kv {

// How two maps compare: the same pairs in the same order, or the same pairs in any order.
enum class MapEquality { inOrder, anyOrder };

// A map that keeps its keys in the order they were first inserted (document order of a decoded
// JSON object, the order the text forms show). Setting an existing key replaces its value in
// place. Lookups are linear: meant for small maps.
template <class K, class V, MapEquality equality = MapEquality::inOrder>
class InsertionOrderedMap {
 public:
  using Entry = std::pair<K, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  InsertionOrderedMap() = default;
  InsertionOrderedMap(std::initializer_list<Entry> entries) {
    for (const auto& [key, value] : entries) set(key, value);
  }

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

  bool operator==(const InsertionOrderedMap& other) const {
    if constexpr (equality == MapEquality::inOrder) {
      return entries_ == other.entries_;
    } else {
      if (size() != other.size()) return false;
      for (const auto& [key, value] : entries_) {
        const V* theirs = other.find(key);
        if (!theirs || !(*theirs == value)) return false;
      }
      return true;
    }
  }

 private:
  std::vector<Entry> entries_;
};

}  // namespace kv
