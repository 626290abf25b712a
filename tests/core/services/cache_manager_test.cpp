/*
 * Checks how long cache entries live, with a clock that the tests move by hand so that no real
 * time has to pass.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/services/cache_manager.h"

namespace {

constexpr int64_t kMinuteUs = 60LL * 1000 * 1000;

class CacheManagerTest : public ::testing::Test {
 protected:
  // The cache's clock shares this number through a copy of the pointer. It is declared before the
  // cache because members are initialised in that order.
  std::shared_ptr<int64_t> now = std::make_shared<int64_t>(1'700'000'000'000'000);
  kv::CacheManager<std::string> cache{[now = now] { return *now; }};
};

TEST_F(CacheManagerTest, EntriesLiveThirtyMinutes) {
  struct Case {
    int64_t ageUs;
    bool hit;
  };
  // The limit is inclusive: an age of exactly 30 minutes still hits, and one microsecond more
  // misses.
  const Case cases[] = {
      {0, true}, {29 * kMinuteUs, true}, {30 * kMinuteUs, true}, {30 * kMinuteUs + 1, false}, {31 * kMinuteUs, false}};
  const int64_t start = *now;
  for (const auto& c : cases) {
    *now = start;
    cache.put("camera_modules", "catalogue");
    *now = start + c.ageUs;
    EXPECT_EQ(cache.get("camera_modules").has_value(), c.hit) << c.ageUs;
    // An expired entry is removed with its key.
    EXPECT_EQ(cache.contains("camera_modules"), c.hit) << c.ageUs;
  }
}

TEST_F(CacheManagerTest, PutReplacesAndRestampsAndClearEmpties) {
  EXPECT_EQ(cache.get("firmware_list"), std::nullopt);
  cache.put("firmware_list", "old");
  *now += 20 * kMinuteUs;
  cache.put("firmware_list", "new");
  *now += 20 * kMinuteUs;
  // The first put is 40 minutes old and the second 20, so this hits only because replacing a value
  // renews its time.
  EXPECT_EQ(cache.get("firmware_list"), std::optional<std::string>("new"));
  cache.put("camera_modules", "modules");
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.get("camera_modules"), std::nullopt);
}

}  // namespace
