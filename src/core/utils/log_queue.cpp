/*
 * Holds log entries within a count limit and a byte limit, giving up a queued entry when a new one
 * does not fit. bytes_ must change together with entries_, because fits relies on it.
 */
#include "core/utils/log_queue.h"

#include <iterator>

namespace kv {

LogQueue::AddOutcome LogQueue::add(LogEntry entry) {
  AddOutcome outcome;
  if (fits(entry)) {
    bytes_ += entry.size;
    entries_.push_back(std::move(entry));
    outcome.appended = true;
    outcome.appendedWithoutOverflow = true;
    return outcome;
  }
  // Only one eviction is tried, so a large entry can still be refused after the victim is gone.
  if (evictOne()) outcome.evicted = 1;
  if (fits(entry)) {
    bytes_ += entry.size;
    entries_.push_back(std::move(entry));
    outcome.appended = true;
  }
  return outcome;
}

bool LogQueue::evictOne() {
  if (entries_.empty()) return false;
  auto victim = entries_.begin();
  if (entries_.size() > kDebugEvictionThreshold) {
    // Searching from the back picks the newest debug entry; without one the oldest entry goes.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (it->level == LogLevel::debug) {
        victim = std::next(it).base();
        break;
      }
    }
  }
  bytes_ -= victim->size;
  entries_.erase(victim);
  return true;
}

LogQueue::Batch LogQueue::takeAll() {
  Batch batch;
  batch.swap(entries_);
  bytes_ = 0;
  return batch;
}

void LogQueue::requeueFront(Batch::iterator first, Batch::iterator last) {
  for (auto it = first; it != last; ++it) bytes_ += it->size;
  entries_.insert(entries_.begin(), std::make_move_iterator(first), std::make_move_iterator(last));
}

}  // namespace kv
