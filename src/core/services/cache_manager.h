#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kv {

// Remembers values by key for a time to live (30 minutes by default). UI thread only.
template <class T>
class CacheManager {
 public:
  // Microseconds since the epoch; the system clock unless a test injects another.
  using Clock = std::function<int64_t()>;
  static constexpr int64_t kDefaultTimeToLiveUs = 1800LL * 1000 * 1000;

  struct Entry {
    T data;
    int64_t timestampUs;
    int64_t timeToLiveUs;
  };

  explicit CacheManager(Clock clock = Clock(), int64_t timeToLiveUs = kDefaultTimeToLiveUs)
      : clock_(std::move(clock)), timeToLiveUs_(timeToLiveUs) {}

  // Stores or replaces the key's entry, stamped now.
  void put(const std::string& key, T value) {
    entries_.insert_or_assign(key, Entry{std::move(value), now(), timeToLiveUs_});
  }

  // The value while no more than its time to live has passed since it was stored; otherwise
  // the key is removed and nothing is returned.
  std::optional<T> get(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    if (now() - it->second.timestampUs > it->second.timeToLiveUs) {
      entries_.erase(it);
      return std::nullopt;
    }
    return it->second.data;
  }

  bool contains(const std::string& key) const { return entries_.count(key) > 0; }
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }

 private:
  int64_t now() const {
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  Clock clock_;
  int64_t timeToLiveUs_;
  std::map<std::string, Entry> entries_;
};

}  // namespace kv
