// The grid state holder: assignment, removal, streaming of one and all slots, pause and
// resume, layout changes and the discovery watch.
#include <gtest/gtest.h>

#include "features/simulation/grid_holder_test_support.h"

namespace {

using kv::CameraConfigType;
using kv::SimulationLayoutType;
using kvtest::GridHolderTest;
using kvtest::run;

std::string entry(const std::string& name, const std::string& path) { return name + " (" + path + ")"; }

TEST_F(GridHolderTest, StreamAllStartsReadyCamerasAndConfiguresEveryTriedSlot) {
  put(0, "/dev/video0");
  put(1, "/dev/video1", CameraConfigType::profile, false);
  put(2, "/dev/video2");
  run(holder->streamAll());
  EXPECT_TRUE(flagged(0));
  EXPECT_FALSE(flagged(1));
  EXPECT_TRUE(flagged(2));
  EXPECT_EQ(streams.count("start /dev/video0"), 1);
  EXPECT_EQ(streams.count("start /dev/video1"), 0);
  EXPECT_EQ(appliedTo("/dev/video0"), 2);
  EXPECT_EQ(appliedTo("/dev/video1"), 1);
  EXPECT_EQ(appliedTo("/dev/video2"), 2);
  EXPECT_TRUE(log.contains("Real camera not ready for streaming in slot 1"));
  EXPECT_EQ(textures->refCount("/dev/video0"), 1);
}

TEST_F(GridHolderTest, StreamErrorsClearTheFlagAndDeviceLossEmptiesTheSlot) {
  put(1, "/dev/video1");
  put(2, "/dev/video2");
  run(holder->streamAll());
  cameraCalls.clear();

  streams.fail("/dev/video1", -1);
  EXPECT_FALSE(flagged(1));
  EXPECT_TRUE(occupied(1));

  streams.fail("/dev/video2", -3);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !occupied(2); }));
  EXPECT_EQ(cameraCalls, std::vector<std::string>{"drop cache /dev/video2"}) << "no SDK release of a gone camera";
  EXPECT_FALSE(record->state().assignments.count(2));
  EXPECT_EQ(textures->refCount("/dev/video2"), 0);
  EXPECT_TRUE(log.contains("Device invalidation error detected for slot 2, removing camera"));
}

TEST_F(GridHolderTest, ResumeRestartsAndConfiguresOrTellsWhichSlotFailed) {
  put(0, "/dev/video0");
  put(3, "/dev/video3");
  run(holder->streamAll());
  apply->applied.clear();

  run(holder->pauseAllStreaming());
  EXPECT_TRUE(flagged(0) && flagged(3)) << "flags stay through a pause";
  EXPECT_TRUE(streams.running.empty());
  run(holder->resumeAllStreaming());
  EXPECT_EQ(streams.running, (std::set<std::string>{"/dev/video0", "/dev/video3"}));
  EXPECT_EQ(appliedTo("/dev/video0"), 1);
  EXPECT_EQ(appliedTo("/dev/video3"), 1);
  EXPECT_EQ(textures->refCount("/dev/video0"), 1) << "a resume takes no second reference";

  run(holder->pauseAllStreaming());
  apply->applied.clear();
  streams.failingStarts.insert("/dev/video3");
  run(holder->resumeAllStreaming());
  EXPECT_TRUE(flagged(0));
  EXPECT_FALSE(flagged(3));
  EXPECT_TRUE(apply->applied.empty()) << "a failed resume keeps every slot from being configured";
  EXPECT_TRUE(log.contains("Error resuming streaming cameras: "));

  // A resumed stream's errors are handled as after a start.
  streams.fail("/dev/video0", -3);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !occupied(0); }));
}

TEST_F(GridHolderTest, SmallerLayoutRestartsMovedCamerasAndReleasesDroppedOnes) {
  put(5, "/dev/video5");
  put(6, "/dev/video6");
  run(holder->streamAll());
  apply->applied.clear();
  streams.calls.clear();

  run(holder->changeLayout(SimulationLayoutType::simulation4));
  EXPECT_EQ(holder->state().getSlot(0)->camera->devicePath(), "/dev/video5");
  EXPECT_EQ(holder->state().getSlot(1)->camera->devicePath(), "/dev/video6");
  EXPECT_TRUE(flagged(0) && flagged(1));
  EXPECT_EQ(streams.calls, (std::vector<std::string>{"stop /dev/video5", "start /dev/video5", "stop /dev/video6",
                                                     "start /dev/video6"}));
  EXPECT_EQ(delays, (std::vector<int>{100, 100}));
  EXPECT_EQ(restartsBeforeDelay, (std::vector<int>{1, 2})) << "the second restart waits for the gap";
  EXPECT_EQ(appliedTo("/dev/video5"), 1);
  EXPECT_EQ(appliedTo("/dev/video6"), 1);
  EXPECT_TRUE(record->state().assignments.count(0) && record->state().assignments.count(1));
  EXPECT_FALSE(record->state().assignments.count(5));

  put(2, "/dev/video2");
  put(3, "/dev/video3");
  run(holder->streamAll());
  cameraCalls.clear();
  run(holder->changeLayout(SimulationLayoutType::simulation2));
  for (const char* dropped : {"/dev/video2", "/dev/video3"}) {
    EXPECT_FALSE(streams.running.count(dropped)) << dropped;
    EXPECT_EQ(textures->refCount(dropped), 0) << dropped;
    EXPECT_NE(std::find(cameraCalls.begin(), cameraCalls.end(), std::string("release ") + dropped), cameraCalls.end());
  }
  EXPECT_EQ(record->state().assignments.size(), 2u);
  EXPECT_EQ(holder->state().cameraCount(), 2);
}

TEST_F(GridHolderTest, OverlappingStreamAllAndStopAllLeaveOneStreamOrNone) {
  put(0, "/dev/video0");
  put(1, "/dev/video1");
  auto first = holder->streamAll();
  auto second = holder->streamAll();
  run(std::move(first));
  run(std::move(second));
  EXPECT_EQ(streams.count("start /dev/video0"), 1);
  EXPECT_EQ(streams.count("start /dev/video1"), 1);

  run(holder->stopAll());
  auto starting = holder->streamAll();
  auto stopping = holder->stopAll();
  run(std::move(starting));
  run(std::move(stopping));
  EXPECT_TRUE(streams.running.empty());
  EXPECT_FALSE(flagged(0) || flagged(1));
  EXPECT_EQ(textures->refCount("/dev/video0"), 0);
}

TEST_F(GridHolderTest, AssignmentFreesTheCameraWithoutReleasingIt) {
  discovery = kvtest::discoveryOf({entry("Kovira Cam", "/dev/video0"), entry("Kovira Cam", "/dev/video1")});
  mainCamera = withFormat("/dev/video1");
  put(4, "/dev/video1");
  EXPECT_EQ(cameraCalls, std::vector<std::string>{"clear main lightly"});
  EXPECT_TRUE(occupied(4));
  EXPECT_TRUE(holder->state().getSlot(4)->camera->isOnSimulation());

  run(holder->toggleStreaming(4));
  ASSERT_TRUE(flagged(4));
  cameraCalls.clear();
  put(4, "/dev/video1", CameraConfigType::ospProfile);
  EXPECT_TRUE(cameraCalls.empty()) << "the same camera in the target slot is not released";
  EXPECT_EQ(streams.count("stop /dev/video1"), 1);
  EXPECT_FALSE(flagged(4));
  EXPECT_EQ(holder->state().getSlot(4)->config.type, CameraConfigType::ospProfile);
  EXPECT_EQ(textures->refCount("/dev/video1"), 0);

  log.clear();
  put(5, "/dev/video1");
  EXPECT_TRUE(log.contains("Cannot assign camera to slot 5"));
  EXPECT_FALSE(occupied(5));

  struct NoResult : kv::AssignCameraToSlotUseCase {
    NoResult() : AssignCameraToSlotUseCase(nullptr) {}
    QCoro::Task<kv::Result<kv::CameraAssignmentResult>> call(kv::CameraEntity, CameraConfigType,
                                                             std::optional<std::string>, std::optional<int>) override {
      co_return kv::failure<kv::CameraAssignmentResult>(kv::SimulationFailure("busy"));
    }
  };
  auto failing = std::make_shared<kv::SimulationCameraNotifier>(std::make_shared<NoResult>(), nullptr);
  kv::SimulationNotifierRefactored other({}, streaming, failing);
  try {
    run(other.assignCamera(withFormat("/dev/video7"), CameraConfigType::defaultConfig, {}, {}, 0));
    ADD_FAILURE() << "no exception";
  } catch (const kv::Exception& e) {
    EXPECT_EQ(e.message(), "Camera assignment failed - no result returned");
  }
}

TEST_F(GridHolderTest, RemovalsStopReleaseAndForgetTheSlot) {
  put(2, "/dev/video2");
  run(holder->toggleStreaming(2));
  cameraCalls.clear();
  run(holder->removeCamera(2));
  EXPECT_FALSE(occupied(2));
  EXPECT_FALSE(streams.running.count("/dev/video2"));
  EXPECT_EQ(textures->refCount("/dev/video2"), 0);
  EXPECT_EQ(cameraCalls, std::vector<std::string>{"release /dev/video2"});
  EXPECT_FALSE(record->state().assignments.count(2));
  log.clear();
  run(holder->removeCamera(2));
  EXPECT_TRUE(log.contains("Slot 2 is already empty"));
}

TEST_F(GridHolderTest, DiscoveryWatchEmptiesSlotsOfUnlistedCameras) {
  put(0, "/dev/video0");
  put(1, "/dev/video1");
  run(holder->assignCameraFromRestoration(
      kv::CameraAssignmentResult{kvtest::gridCamera("", true, true, "Nameless Cam"), std::nullopt,
                                 CameraConfigType::defaultConfig, std::nullopt, std::nullopt},
      2));
  run(holder->toggleStreaming(0));
  cameraCalls.clear();
  run(holder->checkDiscovery(kvtest::discoveryOf({entry("Nameless Cam", "/dev/video9")})));
  EXPECT_FALSE(occupied(0));
  EXPECT_FALSE(occupied(1)) << "removed even when not streaming";
  EXPECT_TRUE(occupied(2)) << "matched by name";
  EXPECT_EQ(cameraCalls, (std::vector<std::string>{"disconnect stream /dev/video0", "drop cache /dev/video0",
                                                   "drop cache /dev/video1"}));
  EXPECT_TRUE(log.contains("No device path for camera Nameless Cam, using name-based fallback"));
  EXPECT_TRUE(log.contains("Automatically removed disconnected camera from slot 1"));
}

}  // namespace
