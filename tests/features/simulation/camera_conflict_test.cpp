// A camera is the main camera or in one grid slot: the conflict state, the labelled camera list
// and the resolver over a container whose grid holder runs on scripted streams.
#include <gtest/gtest.h>

#include "features/camera_management/presentation/providers/camera_conflict_provider.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/simulation/grid_holder_test_support.h"
#include "support/selected_camera_stub.h"

namespace {

using kv::CameraConflictResolver;
using kv::CameraConflictState;
using kvtest::run;

// Puts the base fixture's own holder, streaming service and slot record behind the providers. What
// the resolver does through the container can then be checked directly on those objects.
class CameraConflictTest : public kvtest::GridHolderTest {
 protected:
  void SetUp() override {
    // The base creates `holder` here. Until then it is null, and the override below would hand out
    // an empty pointer.
    GridHolderTest::SetUp();
    container.overrideProvider(kv::simulationProviderRefactored, [this](kv::Ref&) { return holder; });
    container.overrideProvider(kv::simulationStreamingServiceProvider, [this](kv::Ref&) { return streaming; });
    container.overrideProvider(kv::simulationCameraProvider, [this](kv::Ref&) { return record; });
    container.overrideProvider(kv::cameraDiscoveryProvider,
                               [](kv::Ref&) { return std::make_shared<kv::CameraDiscoveryNotifier>(nullptr); });
    // The list is set directly, without a search for devices. Its order gives the camera indexes
    // used below: 0 is /dev/video0, 1 is /dev/video2 and 2 is /dev/video4.
    container.read(kv::cameraDiscoveryProvider)
        ->setDiscovery(kvtest::discoveryOf({"Cam A (/dev/video0)", "Cam B (/dev/video2)", "Cam C (/dev/video4)"}));
  }

  kv::ProviderContainer container;
  // Built from `container`, so it must be declared after it.
  kvtest::SelectedCameraStub main{container};
};

TEST(CameraConflictStateTest, EqualityHashAndTextIgnoreInsertionOrder) {
  CameraConflictState a;
  a.camerasInSimulation.emplace("/dev/video0", 2);
  // `a` and `b` get the same two entries in opposite order. Equality and hash must agree on them,
  // and the text lists the paths sorted, although `b` received /dev/video4 first.
  a.camerasInSimulation.emplace("/dev/video4", 5);
  CameraConflictState b;
  b.camerasInSimulation.emplace("/dev/video4", 5);
  b.camerasInSimulation.emplace("/dev/video0", 2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  b.mainCameraDevicePath = "/dev/video2";
  EXPECT_NE(a, b);
  EXPECT_EQ(a.getConflictingSlot("/dev/video4"), 5);
  // A camera in no slot gives an empty result and not a slot number, since 0 is a valid slot.
  EXPECT_FALSE(a.getConflictingSlot("/dev/video2"));
  EXPECT_TRUE(b.isMainCamera("/dev/video2"));
  EXPECT_FALSE(a.isMainCamera("/dev/video2"));
  EXPECT_EQ(b.toString(),
            "CameraConflictState(camerasInSimulation: {/dev/video0: 2, /dev/video4: 5}, mainCameraDevicePath: "
            "/dev/video2)");
}

TEST_F(CameraConflictTest, CameraListNamesTheSlotThatUsesACamera) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> slots;
    std::vector<std::string> expected;
  } cases[] = {
      {"slot 2",
       {{2, "/dev/video0"}},
       {"Cam A (/dev/video0) (in use - slot 2)", "Cam B (/dev/video2)", "Cam C (/dev/video4)"}},
      {"the first slot is 0",
       {{0, "/dev/video4"}},
       {"Cam A (/dev/video0)", "Cam B (/dev/video2)", "Cam C (/dev/video4) (in use - slot 0)"}},
      {"no slot", {}, {"Cam A (/dev/video0)", "Cam B (/dev/video2)", "Cam C (/dev/video4)"}},
  };
  for (const auto& c : cases) {
    // Empties all eight slots, so no camera from the previous case remains. The case with slot 0
    // would catch code that takes 0 for "no slot".
    for (int slot = 0; slot < 8; ++slot) run(holder->removeCamera(slot));
    for (const auto& [slot, path] : c.slots) put(slot, path);
    EXPECT_EQ(container.read(kv::cameraDropdownItemsRobustProvider), c.expected) << c.name;
  }
  main.select(kvtest::selectedCamera("/dev/video2"));
  EXPECT_EQ(container.read(kv::cameraConflictProvider).mainCameraDevicePath, "/dev/video2");
  // /dev/video2 is at index 1 of the list, so index 1 is the main camera and index 0 is not.
  EXPECT_TRUE(CameraConflictResolver::isMainCamera(container, 1));
  EXPECT_FALSE(CameraConflictResolver::isMainCamera(container, 0));
}

TEST_F(CameraConflictTest, TakingACameraForTheMainViewKeepsItsHandle) {
  put(3, "/dev/video2");
  run(holder->toggleStreaming(3));
  ASSERT_TRUE(flagged(3));
  // Forgets the calls made while setting up, so the check for no release covers the removal alone.
  cameraCalls.clear();
  // With true the removal is soft: the stream stops, the texture reference is given up and the
  // slot's record is dropped, but releaseCamera is not called. The main view can then go on using
  // the open camera.
  run(CameraConflictResolver::removeConflictingCamera(container, 1, true));
  EXPECT_FALSE(occupied(3));
  EXPECT_FALSE(streams.running.count("/dev/video2"));
  EXPECT_EQ(textures->refCount("/dev/video2"), 0);
  EXPECT_TRUE(cameraCalls.empty()) << "no release";
  EXPECT_FALSE(record->state().assignments.count(3));
  EXPECT_TRUE(log.contains("CameraConflictResolver: Soft removal completed for camera /dev/video2 from slot 3"));
}

TEST_F(CameraConflictTest, SoftRemovalWaitsForAStartUnderWayAndStopsIt) {
  put(3, "/dev/video2");
  // A QCoro task runs at once up to its first suspension. The scripted start waits before it marks
  // the path as running, so the removal begins while this start is still pending.
  auto starting = holder->toggleStreaming(3);
  run(CameraConflictResolver::removeConflictingCamera(container, 1, true));
  // Both tasks must be finished before the checks. A start that completed late would put the path
  // back into `running`.
  run(std::move(starting));
  EXPECT_FALSE(occupied(3));
  EXPECT_FALSE(streams.running.count("/dev/video2")) << "the slot's start may not outlive the removal";
  EXPECT_EQ(textures->refCount("/dev/video2"), 0);
  EXPECT_TRUE(cameraCalls.empty()) << "no release";
}

TEST_F(CameraConflictTest, HardRemovalAndQuietEnds) {
  put(1, "/dev/video4");
  // Without the last argument the removal is hard and the camera is released. The test waits for
  // the slot, which need not be empty as soon as the call ends.
  run(CameraConflictResolver::removeConflictingCamera(container, 2));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !occupied(1); }));
  EXPECT_EQ(cameraCalls, std::vector<std::string>{"release /dev/video4"});

  const auto before = holder->state();
  log.clear();
  // Index 7 is past the three listed cameras, so no path is found. Index 0 below has a path but is
  // in no slot. Both end with a log line and leave the grid state as it was.
  run(CameraConflictResolver::removeConflictingCamera(container, 7));
  EXPECT_TRUE(log.contains("CameraConflictResolver: Could not get device path for index 7"));
  run(CameraConflictResolver::removeConflictingCamera(container, 0));
  EXPECT_TRUE(log.contains("CameraConflictResolver: No conflict detected for camera /dev/video0 (index 0)"));
  EXPECT_TRUE(holder->state().isSameAs(before));
}

TEST_F(CameraConflictTest, AddingTheMainCameraClearsTheSelectionLightly) {
  main.select(kvtest::selectedCamera("/dev/video0"));
  // Index 1 is /dev/video2 while the main camera is /dev/video0, so the selection must survive.
  run(CameraConflictResolver::removeFromMainCameraIfSelected(container, 1));
  EXPECT_TRUE(main.camera()) << "another camera changes nothing";
  // Sets an index first, so that the last check shows it being cleared and not just never set.
  container.read(kv::selectedCameraIndexProvider)->set(0);
  run(CameraConflictResolver::removeFromMainCameraIfSelected(container, 0));
  EXPECT_FALSE(main.camera());
  EXPECT_EQ(container.read(kv::selectedCameraIndexProvider)->state(), std::nullopt);
}

}  // namespace
