#include "core/services/transfer_rate_floor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv {
namespace {

struct Arrival {
  int64_t atMs;
  int64_t bytes;
};

// `bytes` every `everyMs` from `fromMs` to `toMs` (both included).
std::vector<Arrival> every(int64_t everyMs, int64_t bytes, int64_t fromMs, int64_t toMs) {
  std::vector<Arrival> arrivals;
  for (int64_t at = fromMs; at <= toMs; at += everyMs) arrivals.push_back({at, bytes});
  return arrivals;
}

std::vector<Arrival> joined(std::vector<Arrival> first, const std::vector<Arrival>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// Plays the arrivals into the floor as a transfer does: data is recorded as it comes, and the
// floor is checked at the time it names. The first shortfall (time, bytes of its window), or
// none up to `endMs`.
std::optional<std::pair<int64_t, int64_t>> firstShortfall(TransferRateFloor floor, const std::vector<Arrival>& arrivals,
                                                          int64_t endMs) {
  int64_t total = 0;
  size_t next = 0;
  for (;;) {
    const int64_t checkAtMs = floor.nextCheckAtMs();
    if (checkAtMs > endMs) return std::nullopt;
    for (; next < arrivals.size() && arrivals[next].atMs <= checkAtMs; ++next) {
      total += arrivals[next].bytes;
      floor.record(arrivals[next].atMs, total);
    }
    if (const auto bytes = floor.shortfallAt(checkAtMs)) return std::make_pair(checkAtMs, *bytes);
  }
}

// A window of 6.4 s and a floor of 100 bytes/s: each window must hold 640 bytes.
TEST(TransferRateFloorTest, EveryWindowOfTheTransferMustHoldTheFloor) {
  const TransferRateFloor floor(6400, 100);
  ASSERT_EQ(floor.windowBytes(), 640);
  struct Case {
    std::string label;
    std::vector<Arrival> arrivals;
    std::optional<std::pair<int64_t, int64_t>> shortfall;
  };
  const std::vector<Case> cases = {
      {"twice the floor", every(100, 20, 100, 60000), std::nullopt},
      {"exactly the floor", every(100, 10, 100, 60000), std::nullopt},
      {"just below the floor", every(100, 9, 100, 60000), std::make_pair(6400, 576)},
      {"one byte a second", every(1000, 1, 1000, 60000), std::make_pair(6400, 6)},
      {"nothing at all", {}, std::make_pair(6400, 0)},
      // The last 600 fast bytes and five slow ones are all the window from 9.4 s to 15.8 s holds.
      {"fast, then a trickle", joined(every(100, 100, 100, 10000), every(1000, 1, 11000, 60000)),
       std::make_pair(15800, 605)},
      // One window in every burst gap holds nothing, however much the bursts bring.
      {"bursts further apart than a window", every(7000, 100000, 100, 60000), std::make_pair(6500, 0)},
      {"bursts closer than a window", every(6000, 700, 100, 60000), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firstShortfall(floor, c.arrivals, 60000), c.shortfall) << c.label;
  }
}

TEST(TransferRateFloorTest, NoWindowIsJudgedBeforeAWholeOneHasPassed) {
  TransferRateFloor floor(1000, 1024);
  EXPECT_EQ(floor.windowBytes(), 1024);
  EXPECT_EQ(floor.shortfallAt(999), std::nullopt);
  EXPECT_EQ(floor.nextCheckAtMs(), 1000);
  EXPECT_EQ(floor.shortfallAt(1000), 0);
  // A part of a byte per window still asks for a whole one.
  EXPECT_EQ(TransferRateFloor(1000, 1).windowBytes(), 1);
  EXPECT_EQ(TransferRateFloor(1500, 1).windowBytes(), 2);
}

}  // namespace
}  // namespace kv
