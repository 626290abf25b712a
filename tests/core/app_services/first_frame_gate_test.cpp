/*
 * Checks a process-wide gate that runs work at once while open and queues it while held. Queued
 * work runs from the event loop after a release or a fallback time, so the tests pump the loop to
 * see it.
 */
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
    // The gate is static: a test that stops at a failed ASSERT would otherwise leave it held for
    // the next one.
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
    // Queued while the queue is being run, so it lands behind work that was already waiting.
    FirstFrameGate::whenOpen([&] { ran.push_back("given while running"); });
  });
  kvtest::pump(20);
  EXPECT_TRUE(ran.empty());

  FirstFrameGate::release();
  EXPECT_FALSE(FirstFrameGate::isHeld());
  // The gate no longer counts as held, yet this work waits behind the queue instead of overtaking
  // it.
  FirstFrameGate::whenOpen([&] { ran.push_back("given after the release"); });
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(kvtest::waitUntil([&] { return ran.size() == 4; }, 2000));
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "given after the release", "given while running"}));

  // Open again: work runs at once.
  FirstFrameGate::whenOpen([&] { ran.push_back("later"); });
  EXPECT_EQ(ran.back(), "later");
}

TEST_F(FirstFrameGateTest, AHeldGateOpensByItselfAfterItsFallback) {
  bool ran = false;
  FirstFrameGate::hold(30);
  FirstFrameGate::whenOpen([&] { ran = true; });
  ASSERT_TRUE(kvtest::waitUntil([&] { return ran; }, 10000));
  EXPECT_FALSE(FirstFrameGate::isHeld());

  // A release before the fallback ends it: the gate held again later stays held.
  FirstFrameGate::hold(30);
  FirstFrameGate::release();
  FirstFrameGate::hold();
  // Waits well past the 30 ms of the earlier hold, whose timer would open the gate here if it had
  // survived the release.
  kvtest::pump(100);
  EXPECT_TRUE(FirstFrameGate::isHeld());
  FirstFrameGate::release();
}

}  // namespace
}  // namespace kv
