// The grid over the simulated SDK: the grid holder, streaming service, stream manager, texture
// registry and camera repository of one provider container, with profile application counted
// by fakes. The simulator counts every handle, frame buffer and descriptor.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

#include "core/di/injection_container.h"
#include "core/managers/texture_manager.h"
#include "core/platform/channel/method_channel.h"
#include "core/platform/service_locator.h"
#include "features/camera_management/data/services/camera_stream_isolate.h"
#include "features/camera_management/domain/repositories/camera_repository.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/camera_management/presentation/providers/camera_service_providers.h"
#include "features/simulation/data/services/simulation_streaming_service.h"
#include "features/simulation/domain/usecases/apply_camera_configuration_use_case.h"
#include "features/simulation/presentation/providers/simulation_camera_provider.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "features/simulation/simulation_fakes.h"
#include "kvsim_control.h"
#include "support/event_loop.h"
#include "support/sim_control.h"

namespace {

using kv::CameraConfigType;
using kv::SimulationLayoutType;
using kvtest::run;
using kvtest::SimControl;
using kvtest::waitUntil;

// Limit in milliseconds for the waits and for the runs that start, stop or move streams. Runs
// without it use the default limit of `run`.
constexpr int kWaitMs = 30000;

// Paths step by two: camera 0 is /dev/video0, camera 3 is /dev/video6. The simulated set and the
// expectations both go through here, so a camera number in a test is its position in the set.
std::string pathOf(int camera) { return "/dev/video" + std::to_string(2 * camera); }

// `count` maker USB cameras with one YUY2 format of `width` x `height` at 30 fps.
std::string cameraSet(int count, int width, int height) {
  // Starts as an explicit array, so that a count of 0 still dumps as an empty list and not as
  // null.
  kv::json cameras = kv::json::array();
  for (int i = 0; i < count; ++i) {
    cameras.push_back(
        {{"name", "Kovira USB"},
         {"path", pathOf(i)},
         {"interface", "USB"},
         {"maker", true},
         {"formats", kv::json::array({{{"format", 1}, {"width", width}, {"height", height}, {"framerate", 30}}})}});
  }
  return kv::json{{"cameras", cameras}}.dump();
}

// Counts the stored profiles applied per camera; the camera comes back as it was.
struct CountingApplyProfile : kv::ApplyProfileUseCase {
  // The base gets three null collaborators, which works because `call` is overridden and does not
  // go to the base.
  CountingApplyProfile() : ApplyProfileUseCase(nullptr, nullptr, nullptr) {}
  // Keyed by device path. A camera that was not configured has no entry, so comparing the whole
  // map also proves that no other camera was touched.
  std::map<std::string, int> applied;
  QCoro::Task<kv::Result<kv::CameraEntity>> call(kv::CameraEntity camera, kv::ProfileEntity) override {
    ++applied[camera.devicePath()];
    co_return kv::success(camera);
  }
};

// Drives the real grid holder against the simulator. SetUp fills the simulator, the service
// locator and the container in that order, discovers the cameras and then reads the holder.
// TearDown empties the slots and checks that nothing is still held before it takes the same things
// down.
class GridStandInTest : public ::testing::Test {
 protected:
  // Eight cameras, one for each slot of the largest layout; GridCyclesTest passes a smaller set
  // with smaller frames.
  explicit GridStandInTest(int cameras = 8, int width = 1920, int height = 1080)
      : cameras_(cameras), width_(width), height_(height) {}

  void SetUp() override {
    // When this fails, the rest of SetUp is skipped but gtest still runs TearDown, which is why
    // TearDown tests `holder` first.
    ASSERT_TRUE(home.isValid());
    savedHome = qgetenv("HOME");
    // Set before the init, so that whatever looks up HOME from here on finds the temporary
    // directory.
    qputenv("HOME", home.path().toUtf8());
    kv::ChannelRegistry::instance().removeHandler("kovirasdk");
    sim().reset(cameraSet(cameras_, width_, height_));
    run(kv::di::init(kv::sl));
    // The overrides are computed from the locator, so they have to follow the init that fills it.
    kv::di::installProviderOverrides(container, kv::di::providerOverrides(kv::sl));
    // The same name that cameraSet gives to each camera, so one set of profiles serves the whole
    // grid.
    profiles->profiles = kvtest::twoProfiles("Kovira USB");
    // The use case itself is the real one and only its collaborators are fakes, so `apply` counts
    // what the use case decides to apply. The override has to be in place before the holder is
    // read.
    container.overrideProvider(kv::applyCameraConfigurationUseCaseProvider, [this](kv::Ref&) {
      return std::make_shared<kv::ApplyCameraConfigurationUseCase>(apply, osp, profiles);
    });
    discover();
    holder = container.read(kv::simulationProviderRefactored);
  }
  void TearDown() override {
    if (holder) {
      // Goes through the eight slots whatever the test did, so removeCamera is also called for
      // empty slots and for slots that a smaller layout has dropped.
      for (int slot = 0; slot < 8; ++slot) run(holder->removeCamera(slot));
    }
    // Workers end some time after their stream is stopped and may hold buffers until then, so the
    // counts below are read after the last thread has gone.
    EXPECT_TRUE(waitUntil([] { return kv::liveStreamWorkerThreads() == 0; }, kWaitMs));
    EXPECT_EQ(sim().outstandingBuffers(), 0);
    EXPECT_EQ(sim().outstandingFds(), 0);
    EXPECT_EQ(sim().badReleases(), 0);
    // The simulator is one instance shared by the tests of the process; a fault left armed could
    // hit the next one.
    sim().clearFaults();
    sim().reset();
    holder.reset();
    container.disposeAll();
    run(kv::di::reset(kv::sl));
    // Comes before the members are destroyed, so HOME no longer names the temporary directory when
    // that is deleted.
    qputenv("HOME", savedHome);
  }

  static SimControl& sim() { return SimControl::instance(); }

  // One discovery run, as the background discovery makes it; the grid's watch hears it.
  void discover() { run(container.read(kv::cameraDiscoveryProvider)->discoverCameras()); }

  // The camera at a discovery position, initialised, open and with its format chosen, as the
  // grid's camera dialog makes it ready.
  kv::CameraEntity ready(int camera) {
    // Takes a position in the current discovery and not a path, so the latest discover() must have
    // listed the camera.
    auto selected = run(kv::sl.get<kv::DialogCameraSelectionUseCase>()->call(
        camera, container.read(kv::cameraDiscoveryProvider)->discovery()));
    EXPECT_TRUE(selected.isRight()) << camera;
    return selected.rightValue();
  }
  // The slot comes first, then the camera. The failed assertion returns from this helper only, and
  // the calling test goes on.
  void put(int slot, int camera, CameraConfigType type = CameraConfigType::profile) {
    run(holder->assignCamera(ready(camera), type, "day", 0, slot));
    ASSERT_TRUE(occupied(slot)) << slot;
  }

  // What the holder believes. simStreams tells what the device does, and the tests compare the two
  // because they differ on purpose during a pause.
  bool flagged(int slot) const { return holder->state().getSlot(slot)->isStreaming; }
  bool occupied(int slot) const { return holder->state().getSlot(slot)->hasCamera(); }
  // Dereferences both the slot and its camera, so the slot must exist and be occupied.
  std::string pathIn(int slot) const { return holder->state().getSlot(slot)->camera->devicePath(); }
  static bool simStreams(const std::string& path) { return sim().cameraState(path).value("streaming", false); }
  static bool simHoldsHandle(const std::string& path) { return sim().cameraState(path).value("initialized", false); }
  static int64_t framesServed(const std::string& path) {
    return sim().cameraState(path).value("framesServed", int64_t{0});
  }
  // Waits until the camera's stream has served frames beyond what it had served so far.
  static bool framesFlow(const std::string& path) {
    // The count is compared with its value at the call, because frames of an earlier start may be
    // included: with 12 already served, the wait ends at 13 or more.
    const int64_t before = framesServed(path);
    return waitUntil([&] { return framesServed(path) > before; }, kWaitMs);
  }
  // "startStreaming" calls per device path in the simulator's call log (by the handle of the call).
  static std::map<std::string, int> startsByPath(int cameras) {
    // The log knows handles and not paths, so the handles are looked up now. Call this while the
    // cameras still hold the handles they were started with; a call with an unknown handle would
    // appear as an extra entry and fail the comparison.
    std::map<int, std::string> paths;
    for (int i = 0; i < cameras; ++i) paths[sim().handleOf(pathOf(i))] = pathOf(i);
    std::map<std::string, int> starts;
    for (const auto& args : sim().callsOf("startStreaming")) ++starts[paths[args.at(0).get<int>()]];
    return starts;
  }
  int textureRefs(const std::string& path) const { return kv::TextureManager::shared()->refCount(path); }
  std::optional<kv::KyCameraHandle> cached(const std::string& path) {
    return container.read(kv::cameraRepositoryProvider)->getCachedCameraHandle(path);
  }

  QTemporaryDir home;
  QByteArray savedHome;
  std::shared_ptr<kvtest::FakeGetProfiles> profiles = std::make_shared<kvtest::FakeGetProfiles>();
  std::shared_ptr<CountingApplyProfile> apply = std::make_shared<CountingApplyProfile>();
  std::shared_ptr<kvtest::FakeActivateOsp> osp = std::make_shared<kvtest::FakeActivateOsp>();
  // Declared after the fakes and before `holder`, so destruction in reverse order drops the holder
  // first and the fakes last.
  kv::ProviderContainer container;
  std::shared_ptr<kv::SimulationNotifierRefactored> holder;

 private:
  int cameras_;
  int width_;
  int height_;
};

TEST_F(GridStandInTest, EightCamerasStreamOnceEachAndStopAllEndsEveryWorker) {
  for (int slot = 0; slot < 8; ++slot) put(slot, slot, CameraConfigType::defaultConfig);
  // Drops the calls made while the slots were filled, so that startsByPath counts the starts of
  // the two "Stream All" runs alone.
  sim().clearCallLog();

  // A double click on "Stream All".
  auto first = holder->streamAll();
  // A QCoro task starts running when it is called, so this one begins while the first is still
  // under way. Running the first to its end before this call would test two separate clicks
  // instead.
  auto second = holder->streamAll();
  run(std::move(first), kWaitMs);
  run(std::move(second), kWaitMs);
  for (int slot = 0; slot < 8; ++slot) {
    const std::string path = pathOf(slot);
    EXPECT_TRUE(flagged(slot)) << slot;
    EXPECT_TRUE(simStreams(path)) << path;
    EXPECT_EQ(sim().cameraState(path)["streamFormat"].value("width", 0), 1920) << path;
    // One reference and not two: the second "Stream All" must not take the texture again.
    EXPECT_EQ(textureRefs(path), 1) << path;
    EXPECT_TRUE(framesFlow(path)) << path;
  }
  std::map<std::string, int> once;
  for (int i = 0; i < 8; ++i) once[pathOf(i)] = 1;
  // Exactly one start per camera; a second start from the overlapping run would show as 2.
  EXPECT_EQ(startsByPath(8), once);

  run(holder->stopAll(), kWaitMs);
  EXPECT_EQ(holder->state().streamingCount(), 0);
  for (int slot = 0; slot < 8; ++slot) {
    EXPECT_FALSE(simStreams(pathOf(slot))) << slot;
    EXPECT_EQ(textureRefs(pathOf(slot)), 0) << slot;
  }

  // "Stop All" while "Stream All" runs.
  auto starting = holder->streamAll();
  // Called while the starts are still pending. The stop has to win for the cameras already started
  // as well as for those whose start comes later.
  auto stopping = holder->stopAll();
  run(std::move(starting), kWaitMs);
  run(std::move(stopping), kWaitMs);
  EXPECT_EQ(holder->state().streamingCount(), 0);
  for (int slot = 0; slot < 8; ++slot) {
    EXPECT_FALSE(simStreams(pathOf(slot))) << slot;
    EXPECT_EQ(textureRefs(pathOf(slot)), 0) << slot;
  }
  EXPECT_TRUE(waitUntil([] { return kv::liveStreamWorkerThreads() == 0; }, kWaitMs));
}

TEST_F(GridStandInTest, StreamAllStartsTheOpenCamerasAndConfiguresEveryTriedSlot) {
  put(0, 0);
  put(2, 2);
  // ready() opens the camera and closeCamera returns the closed entity. It is assigned directly
  // below, because put() would call ready() and open it again.
  auto closed = run(container.read(kv::cameraRepositoryProvider)->closeCamera(ready(1)));
  ASSERT_TRUE(closed.isRight());
  run(holder->assignCamera(closed.rightValue(), CameraConfigType::profile, "day", 0, 1));

  run(holder->streamAll(), kWaitMs);
  EXPECT_TRUE(flagged(0) && flagged(2));
  EXPECT_FALSE(flagged(1));
  EXPECT_TRUE(simStreams(pathOf(0)) && simStreams(pathOf(2)));
  EXPECT_FALSE(simStreams(pathOf(1)));
  // The counts cover the assignments and "Stream All" together, as `applied` is not cleared in
  // between: the two open cameras reach 2, the closed one 1.
  EXPECT_EQ(apply->applied, (std::map<std::string, int>{{pathOf(0), 2}, {pathOf(1), 1}, {pathOf(2), 2}}));

  // A frame error other than "device gone" only clears the flag.
  sim().setFrameFault(pathOf(0), KVSIM_FRAME_CODE, -4, 1);
  // The worker meets the fault on its own thread, so the flag falls some time later. The slot and
  // the cached handle must survive it.
  ASSERT_TRUE(waitUntil([&] { return !flagged(0); }, kWaitMs));
  EXPECT_TRUE(occupied(0));
  EXPECT_TRUE(cached(pathOf(0)));

  // "Device gone" empties the slot and forgets the camera without an SDK call to it.
  const int handle = sim().handleOf(pathOf(2));
  sim().clearCallLog();
  sim().setFrameFault(pathOf(2), KVSIM_FRAME_CODE, -3, 1);
  ASSERT_TRUE(waitUntil([&] { return !occupied(2); }, kWaitMs));
  EXPECT_FALSE(cached(pathOf(2)));
  EXPECT_EQ(textureRefs(pathOf(2)), 0);
  EXPECT_FALSE(holder->cameras().state().assignments.count(2));
  // Lets the workers finish first, so that a late call of theirs would already be in the log when
  // it is searched.
  ASSERT_TRUE(waitUntil([] { return kv::liveStreamWorkerThreads() == 0; }, kWaitMs));
  for (const auto& call : sim().callLog()) {
    const auto& args = call["args"];
    // Logged arguments come in three shapes: the bare handle, an array that begins with it, or an
    // object with "handleId". An object without that key reads as -1.
    const bool toIt = args == handle || (args.is_array() && !args.empty() && args.at(0) == handle) ||
                      (args.is_object() && args.value("handleId", -1) == handle);
    EXPECT_FALSE(toIt) << call.dump();
  }
}

TEST_F(GridStandInTest, LeavingAndReenteringTheTabRestartsAndConfiguresTheStreamingSlots) {
  put(0, 0);
  put(3, 3);
  run(holder->streamAll(), kWaitMs);
  ASSERT_TRUE(flagged(0) && flagged(3));

  // Forgets the profiles applied by the assignments and the first start, so the counts below
  // belong to the resume.
  apply->applied.clear();
  run(holder->pauseAllStreaming(), kWaitMs);
  EXPECT_TRUE(flagged(0) && flagged(3)) << "paused slots keep their flag";
  // Flag and device disagree here: the flags are still set while the simulator has stopped both
  // streams.
  EXPECT_FALSE(simStreams(pathOf(0)) || simStreams(pathOf(3)));
  EXPECT_EQ(textureRefs(pathOf(0)), 1) << "the pause keeps the texture";
  run(holder->resumeAllStreaming(), kWaitMs);
  EXPECT_TRUE(simStreams(pathOf(0)) && simStreams(pathOf(3)));
  EXPECT_TRUE(framesFlow(pathOf(3)));
  // Still 1 and not 2, so the resume does not add to the reference that the pause kept.
  EXPECT_EQ(textureRefs(pathOf(0)), 1);
  EXPECT_EQ(apply->applied, (std::map<std::string, int>{{pathOf(0), 1}, {pathOf(3), 1}}));

  // Slot 3's camera refuses the next start.
  run(holder->pauseAllStreaming(), kWaitMs);
  apply->applied.clear();
  // Armed after the pause, so that the start it refuses is the one made by the resume.
  sim().failOperationFor("startStreaming", pathOf(3), -1, 1);
  run(holder->resumeAllStreaming(), kWaitMs);
  EXPECT_TRUE(flagged(0));
  EXPECT_TRUE(simStreams(pathOf(0)));
  EXPECT_FALSE(flagged(3));
  EXPECT_FALSE(simStreams(pathOf(3)));
  // Camera 0 streams again but is not configured either: one failed start leaves out the
  // configuration of the whole resume.
  EXPECT_TRUE(apply->applied.empty()) << "nothing is configured after a failed resume";
  EXPECT_EQ(textureRefs(pathOf(3)), 1) << "the pause's reference, until the slot stops or empties";
  run(holder->removeCamera(3), kWaitMs);
  EXPECT_EQ(textureRefs(pathOf(3)), 0);
}

TEST_F(GridStandInTest, SmallerLayoutsRestartMovedCamerasAndReleaseDroppedOnes) {
  // The real holder with its delay recorded: how many restarts had begun when each gap began.
  std::vector<int> gaps;
  std::vector<int> startsBeforeGap;
  // Copies the container's ports and replaces the delay alone. The streaming service and camera
  // provider stay the container's own, so this holder works on the same assignments.
  auto ports = kv::SimulationNotifierRefactored::portsOf(container);
  ports.delay = [&](int ms) -> QCoro::Task<> {
    gaps.push_back(ms);
    // Taken before the wait, so it shows how many cameras had been started when the gap began.
    startsBeforeGap.push_back(static_cast<int>(sim().callsOf("startStreaming").size()));
    co_await kv::delay(ms);
  };
  // Replaces the fixture's holder, so put(), flagged() and TearDown act on this one from here on.
  holder = std::make_shared<kv::SimulationNotifierRefactored>(
      ports, container.read(kv::simulationStreamingServiceProvider), container.read(kv::simulationCameraProvider));

  // Slots 5 and 6 lie outside a layout of four, so both cameras have to move: they go to slots 0
  // and 1 in the same order.
  put(5, 5);
  put(6, 6);
  run(holder->streamAll(), kWaitMs);
  apply->applied.clear();
  sim().clearCallLog();
  run(holder->changeLayout(SimulationLayoutType::simulation4), kWaitMs);
  EXPECT_EQ(pathIn(0), pathOf(5));
  EXPECT_EQ(pathIn(1), pathOf(6));
  EXPECT_TRUE(flagged(0) && flagged(1));
  EXPECT_TRUE(simStreams(pathOf(5)) && simStreams(pathOf(6)));
  EXPECT_EQ(startsByPath(8), (std::map<std::string, int>{{pathOf(5), 1}, {pathOf(6), 1}}));
  // One gap of 100 ms per moved camera, the last one included.
  EXPECT_EQ(gaps, (std::vector<int>{100, 100}));
  // Restarting both cameras at once would give 2 and 2 here.
  EXPECT_EQ(startsBeforeGap, (std::vector<int>{1, 2})) << "the second restart comes after the first gap";
  EXPECT_EQ(apply->applied, (std::map<std::string, int>{{pathOf(5), 1}, {pathOf(6), 1}}));
  EXPECT_EQ(textureRefs(pathOf(5)), 1);

  // The four slots now hold cameras 5, 6, 2 and 3. A layout of two keeps the first two slots, so
  // cameras 2 and 3 are the ones dropped.
  put(2, 2);
  put(3, 3);
  run(holder->streamAll(), kWaitMs);
  ASSERT_EQ(holder->state().streamingCount(), 4);
  run(holder->changeLayout(SimulationLayoutType::simulation2), kWaitMs);
  EXPECT_EQ(holder->state().cameraCount(), 2);
  EXPECT_EQ(holder->state().streamingCount(), 2);
  for (int dropped : {2, 3}) {
    const std::string path = pathOf(dropped);
    EXPECT_FALSE(simStreams(path)) << path;
    EXPECT_FALSE(simHoldsHandle(path)) << path << " released";
    EXPECT_FALSE(cached(path)) << path;
    EXPECT_EQ(textureRefs(path), 0) << path;
  }
  EXPECT_EQ(holder->cameras().state().assignments.size(), 2u);
}

TEST_F(GridStandInTest, TheMainCameraPutIntoASlotStaysOpenWithItsHandle) {
  auto main = container.read(kv::selectedCameraProvider);
  run(main->selectCamera(4), kWaitMs);
  // The camera may still be opening when selectCamera returns, and its handle is compared later.
  ASSERT_TRUE(waitUntil([&] { return main->camera() && main->camera()->isOpen(); }, kWaitMs));
  const int handle = sim().handleOf(pathOf(4));
  // Without this, the later comparison could pass on two equal values that are no handles.
  ASSERT_GT(handle, 0);

  put(1, 4);
  EXPECT_FALSE(main->camera()) << "the main selection is cleared";
  EXPECT_EQ(container.read(kv::selectedCameraIndexProvider)->state(), std::nullopt);
  EXPECT_TRUE(sim().cameraState(pathOf(4)).value("open", false));
  // The same handle proves that the camera was handed over and not released and initialised again.
  EXPECT_EQ(sim().handleOf(pathOf(4)), handle);
  run(holder->toggleStreaming(1), kWaitMs);
  EXPECT_TRUE(flagged(1));
  EXPECT_TRUE(framesFlow(pathOf(4)));
}

TEST_F(GridStandInTest, AnUnpluggedCameraLeavesItsSlotAndStreamsAgainOncePluggedIn) {
  put(2, 1);
  put(5, 6);
  run(holder->streamAll(), kWaitMs);
  ASSERT_TRUE(flagged(2) && flagged(5));

  ASSERT_TRUE(sim().unplug(pathOf(1)));
  // The grid learns of the missing camera from this discovery.
  discover();
  ASSERT_TRUE(waitUntil([&] { return !occupied(2); }, kWaitMs));
  EXPECT_FALSE(cached(pathOf(1)));
  EXPECT_EQ(textureRefs(pathOf(1)), 0);
  EXPECT_TRUE(flagged(5)) << "the other slot streams on";

  ASSERT_TRUE(sim().plug(pathOf(1)));
  discover();
  // Cleared after the discovery, so the single initialisation counted below is the one made by
  // put().
  sim().clearCallLog();
  put(2, 1);
  EXPECT_EQ(sim().callsOf("initializeCameraDevice").size(), 1u) << "initialised anew, not a dead handle";
  run(holder->toggleStreaming(2), kWaitMs);
  EXPECT_TRUE(flagged(2));
  EXPECT_TRUE(framesFlow(pathOf(1)));
}

// Small frames, so that the cycles measure the grid's bookkeeping rather than frame conversion.
class GridCyclesTest : public GridStandInTest {
 protected:
  GridCyclesTest() : GridStandInTest(4, 320, 240) {}
};

// Repeats the full life of four slots, so that a leak of one item per cycle adds up and a state
// left over from one cycle makes a later start fail.
TEST_F(GridCyclesTest, TwoHundredAssignStreamAndRemoveCyclesLeaveNothingBehind) {
  for (int cycle = 0; cycle < 200; ++cycle) {
    for (int slot = 0; slot < 4; ++slot) put(slot, slot, CameraConfigType::defaultConfig);
    run(holder->streamAll(), kWaitMs);
    ASSERT_EQ(holder->state().streamingCount(), 4) << cycle;
    // Waiting for frames is slow, so it happens in cycles 0, 50, 100 and 150, on cameras 0, 2, 0
    // and 2.
    if (cycle % 50 == 0) {
      ASSERT_TRUE(framesFlow(pathOf(cycle % 4))) << cycle;
    }
    // The close buttons of all four slots at once.
    std::vector<QCoro::Task<>> removals;
    // Each removal starts when it is called, so the four overlap; the loop below waits for them
    // one by one.
    for (int slot = 0; slot < 4; ++slot) removals.push_back(holder->removeCamera(slot));
    for (auto& removal : removals) run(std::move(removal), kWaitMs);
  }
  ASSERT_TRUE(waitUntil([] { return kv::liveStreamWorkerThreads() == 0; }, kWaitMs));
  EXPECT_EQ(holder->state().cameraCount(), 0);
  EXPECT_TRUE(holder->cameras().state().assignments.empty());
  for (int i = 0; i < 4; ++i) {
    const std::string path = pathOf(i);
    EXPECT_FALSE(simHoldsHandle(path)) << path;
    EXPECT_FALSE(simStreams(path)) << path;
    EXPECT_FALSE(cached(path)) << path;
    EXPECT_EQ(textureRefs(path), 0) << path;
  }
  // Also checked in TearDown, but here before TearDown's own removals could clean up after the
  // cycles.
  EXPECT_EQ(sim().outstandingBuffers(), 0);
  EXPECT_EQ(sim().outstandingFds(), 0);
}

}  // namespace
