#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace kv {

// The lowest data rate a transfer may keep: in every window of windowMs, at least
// minBytesPerSecond on average must arrive. Times are milliseconds since the transfer started
// and never go back; the first window ends at windowMs.
class TransferRateFloor {
 public:
  TransferRateFloor(int64_t windowMs, int64_t minBytesPerSecond);

  // `totalBytes` (never fewer than before) have arrived by `atMs`.
  void record(int64_t atMs, int64_t totalBytes);
  // When, if nothing more arrives, the window ending then holds less than the floor.
  int64_t nextCheckAtMs() const;
  // The bytes of the window ending at `atMs` when they are fewer than the floor asks for; none
  // when they are enough or no whole window has passed yet.
  std::optional<int64_t> shortfallAt(int64_t atMs) const;

  int64_t windowMs() const { return windowMs_; }
  int64_t minBytesPerSecond() const { return minBytesPerSecond_; }
  // The bytes that one window must hold.
  int64_t windowBytes() const { return windowBytes_; }

 private:
  struct Sample {
    int64_t atMs = 0;
    int64_t totalBytes = 0;
  };
  int64_t totalAt(int64_t atMs) const;

  int64_t windowMs_;
  int64_t minBytesPerSecond_;
  int64_t windowBytes_;
  // Samples closer than this are merged into the later one, which keeps the list short however
  // fast the data comes (a window may then last up to this much longer).
  int64_t sampleSpacingMs_;
  // Oldest first; the first one is the last sample at or before the start of the newest window.
  std::deque<Sample> samples_;
};

}  // namespace kv
