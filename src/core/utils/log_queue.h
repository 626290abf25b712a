#pragma once

#include <cstdint>
#include <deque>

#include "core/utils/log_entry.h"

namespace kv {

// The bounded in-memory queue of entries waiting for the file, oldest first. Used by one
// thread only.
class LogQueue {
 public:
  static constexpr std::size_t kCapacity = 1000;
  static constexpr int64_t kMemoryLimit = 5242880;
  // Above this many queued entries a debug entry is evicted before the oldest one.
  static constexpr std::size_t kDebugEvictionThreshold = 800;

  struct AddOutcome {
    bool appended = false;
    bool appendedWithoutOverflow = false;
    int evicted = 0;  // 0 or 1
  };

  // Appends when the entry fits; otherwise evicts one entry and appends if it then fits.
  AddOutcome add(LogEntry entry);

  using Batch = std::deque<LogEntry>;

  // Takes every queued entry.
  Batch takeAll();
  // Puts entries back at the head, in their order, without the limits.
  void requeueFront(Batch::iterator first, Batch::iterator last);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  int64_t bytes() const { return bytes_; }
  const std::deque<LogEntry>& entries() const { return entries_; }

 private:
  bool fits(const LogEntry& entry) const { return entries_.size() < kCapacity && bytes_ + entry.size <= kMemoryLimit; }
  bool evictOne();

  std::deque<LogEntry> entries_;
  int64_t bytes_ = 0;
};

}  // namespace kv
