#include "core/app_services/first_frame_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/event_loop.h"

namespace kv {
namespace {

class FirstFrameGateTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FirstFrameGate::release();
    kvtest::pump(10);
  }
};

TEST_F(FirstFrameGateTest, AnOpenGateRunsWorkAtOnce) {
  EXPECT_FALSE(FirstFrameGate::isHeld());
  bool ran = false;
  FirstFrameGate::whenOpen([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(FirstFrameGateTest, HeldWorkRunsInOrderOnTheTurnAfterTheRelease) {
  std::vector<std::string> ran;
  FirstFrameGate::hold();
  EXPECT_TRUE(FirstFrameGate::isHeld());
  FirstFrameGate::whenOpen([&] { ran.push_back("first"); });
  FirstFrameGate::whenOpen([&] {
    ran.push_back("second");
    FirstFrameGate::whenOpen([&] { ran.push_back("given while running"); });
  });
  kvtest::pump(20);
  EXPECT_TRUE(ran.empty());

  FirstFrameGate::release();
  EXPECT_FALSE(FirstFrameGate::isHeld());
  FirstFrameGate::whenOpen([&] { ran.push_back("given after the release"); });
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(kvtest::waitUntil([&] { return ran.size() == 4; }, 2000));
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "given after the release", "given while running"}));

  // Open again: work runs at once.
  FirstFrameGate::whenOpen([&] { ran.push_back("later"); });
  EXPECT_EQ(ran.back(), "later");
}

}  // namespace
}  // namespace kv
