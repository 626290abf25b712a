#include "core/services/transfer_rate_floor.h"

#include <algorithm>
#include <limits>

namespace kv {

namespace {

constexpr int64_t kSamplesPerWindow = 64;

}  // namespace

TransferRateFloor::TransferRateFloor(int64_t windowMs, int64_t minBytesPerSecond)
    : windowMs_(std::max<int64_t>(windowMs, 1)),
      minBytesPerSecond_(std::max<int64_t>(minBytesPerSecond, 0)),
      windowBytes_((windowMs_ * minBytesPerSecond_ + 999) / 1000),
      sampleSpacingMs_(std::max<int64_t>(windowMs_ / kSamplesPerWindow, 1)) {}

void TransferRateFloor::record(int64_t atMs, int64_t totalBytes) {
  if (!samples_.empty() && samples_.back().atMs / sampleSpacingMs_ == atMs / sampleSpacingMs_) {
    samples_.back() = {atMs, totalBytes};
  } else {
    samples_.push_back({atMs, totalBytes});
  }
  // Windows that end from now on start at atMs - windowMs or later.
  while (samples_.size() > 1 && samples_[1].atMs <= atMs - windowMs_) samples_.pop_front();
}

int64_t TransferRateFloor::totalAt(int64_t atMs) const {
  const auto after =
      std::upper_bound(samples_.begin(), samples_.end(), atMs, [](int64_t at, const Sample& s) { return at < s.atMs; });
  return after == samples_.begin() ? 0 : std::prev(after)->totalBytes;
}

int64_t TransferRateFloor::nextCheckAtMs() const {
  if (windowBytes_ == 0) return std::numeric_limits<int64_t>::max();
  const int64_t total = samples_.empty() ? 0 : samples_.back().totalBytes;
  // Nothing more arriving, the window ending at t holds total - totalAt(t - windowMs): it falls
  // short once its start passes the first sample above total - windowBytes.
  const int64_t enough = total - windowBytes_;
  if (enough < 0) return windowMs_;
  const auto first =
      std::find_if(samples_.begin(), samples_.end(), [&](const Sample& s) { return s.totalBytes > enough; });
  return std::max(first->atMs + windowMs_, windowMs_);
}

std::optional<int64_t> TransferRateFloor::shortfallAt(int64_t atMs) const {
  if (atMs < windowMs_) return std::nullopt;
  const int64_t bytes = totalAt(atMs) - totalAt(atMs - windowMs_);
  if (bytes >= windowBytes_) return std::nullopt;
  return bytes;
}

}  // namespace kv
