// The connection state, the selected-camera facade and the published discovery.
#include <gtest/gtest.h>

#include "connection_test_support.h"

namespace {

using kv::CameraEntity;
using kvtest::FakeChannelHandler;
using Methods = std::vector<std::string>;

constexpr const char* kTag = "EnhancedCameraConnection";

// Counts the publications of a state holder.
template <class N>
int* countChanges(const std::shared_ptr<N>& notifier, QObject* context) {
  // The counter lives on the heap because the signal handler outlives this call. It belongs to the
  // context object, and the returned pointer is valid as long as that object exists.
  auto* count = new int(0);
  QObject::connect(notifier.get(), &kv::NotifierBase::changed, context, [count]() { ++*count; });
  // Frees the counter when the context goes. The counting connection is bound to the same context,
  // so it ends there too and can't write to freed memory.
  QObject::connect(context, &QObject::destroyed, [count]() { delete count; });
  return count;
}

class CameraConnectionTest : public kvtest::ConnectionTest {
 protected:
  // The SDK calls of the lifecycle, in order.
  Methods lifecycleCalls() const {
    Methods out;
    for (const auto& call : sdk->calls()) {
      if (call.method == "initializeCameraDevice" || call.method == "openCamera" || call.method == "closeCamera" ||
          call.method == "releaseCameraHandle" || call.method == "stopStreaming") {
        // The argument is part of the text because it tells the calls apart:
        // initializeCameraDevice takes the device index, the others the handle. In these tests
        // index 0 gets handle 100 and index 1 gets 101.
        out.push_back(call.method + "(" + call.arguments.dump() + ")");
      }
    }
    return out;
  }
  // As a member of the derived fixture it is destroyed before the members of the base, which ends
  // the connections made with it.
  QObject context;
};

TEST_F(CameraConnectionTest, ReadingTheSelectedCameraStartsDiscoveryAndTheCheck) {
  EXPECT_FALSE(container.exists(kv::cameraConnectionProvider));
  // Reading the facade is what creates the connection state; the check above proves that it did
  // not exist before.
  auto selected = facade();
  // Having no camera is ordinary data here, neither loading nor an error.
  EXPECT_TRUE(selected->state().hasData());
  EXPECT_FALSE(selected->camera().has_value());
  EXPECT_EQ(countOf("discoverCameraDevices"), 1);
  EXPECT_EQ(container.read(kv::availableCameraDevicesProvider), kvtest::defaultDiscoveryEntries());
  ASSERT_NE(checkTimer(), nullptr);
  EXPECT_TRUE(checkTimer()->active);
  const auto& state = connection()->state().value();
  EXPECT_TRUE(state.isMonitoring);
  EXPECT_TRUE(state.isBackgroundDiscoveryRunning);
  EXPECT_TRUE(state.lastDiscovery.has_value());
  EXPECT_TRUE(
      log.contains("Discovery result received - 3 cameras found: [KV-0821-C12 (/dev/video0), "
                   "Cam (HD) (/dev/video2), MIPI Cam (/dev/video4)]"));
  EXPECT_TRUE(log.contains("Monitoring initialized successfully"));
}

TEST_F(CameraConnectionTest, OnlyChangedDiscoveriesArePublished) {
  facade();
  // Counting starts after the facade's own first discovery, so that publication is not included.
  int* published = countChanges(discovery(), &context);
  const auto entries = kvtest::defaultDiscoveryEntries();
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    bool publishes;
  };
  // The cases build on one another: each list is compared with the one left by the case before.
  // "same again" publishes nothing only because "another order" came first, so the rows can't be
  // rearranged freely.
  const std::vector<Case> cases = {
      {"same list", entries, false},
      {"another order", {entries[1], entries[0], entries[2]}, true},
      {"same again", {entries[1], entries[0], entries[2]}, false},
      {"one fewer", {entries[1], entries[0]}, true},
      {"renamed entry", {entries[1], "Other (/dev/video0)"}, true},
  };
  for (const auto& c : cases) {
    const int before = *published;
    discoverInBackground(c.entries);
    // Order and names count as changes, not just the number of entries. The list is the same in
    // both holders afterwards, whether or not it was published.
    EXPECT_EQ(*published - before, c.publishes ? 1 : 0) << c.name;
    EXPECT_EQ(discovery()->discovery()->deviceEntries(), c.entries) << c.name;
    EXPECT_EQ(connection()->state().value().lastDiscovery->deviceEntries(), c.entries) << c.name;
  }
}

TEST_F(CameraConnectionTest, AFailedDiscoveryKeepsTheListAndRecordsTheError) {
  facade();
  sdk->on("discoverCameraDevices", FakeChannelHandler::error("-5", "bus gone"));
  // The tick starts the failing discovery, and the short pump lets its error arrive before the
  // state is read.
  discoveryTimer()->fire();
  kvtest::pump(5);
  EXPECT_EQ(container.read(kv::availableCameraDevicesProvider), kvtest::defaultDiscoveryEntries());
  const auto lastError = connection()->state().value().lastError;
  ASSERT_TRUE(lastError.has_value());
  EXPECT_EQ(lastError->rfind("Discovery failed: ", 0), 0u) << *lastError;
  EXPECT_EQ(log.levelOf("Discovery error: " + *lastError), kv::LogLevel::error);
}

TEST_F(CameraConnectionTest, UserDiscoveryShowsLoadingAndABackgroundResultEndsIt) {
  facade();
  // The delay keeps the user's discovery pending, leaving time for a background result to come in
  // between.
  sdk->on("discoverCameraDevices", FakeChannelHandler::value(kvtest::defaultDiscoveryEntries(), 30));
  bool done = false;
  // The coroutine uses the captures of this lambda object after it has been suspended, so the
  // lambda and the flag must stay alive until done is true. The wait near the end ensures that.
  auto task = [&]() -> QCoro::Task<> {
    co_await discovery()->discoverCameras();
    done = true;
  };
  kv::spawn(task());
  EXPECT_TRUE(container.read(kv::isCameraDiscoveryLoadingProvider));
  // While loading there is no list to show, so the devices read as empty and not as the previous
  // result.
  EXPECT_TRUE(container.read(kv::availableCameraDevicesProvider).empty());
  const std::vector<std::string> two = {"A (/dev/video8)", "B (/dev/video9)"};
  discoverInBackground(two);
  EXPECT_TRUE(kvtest::waitUntil([&] { return container.read(kv::availableCameraDevicesProvider) == two; }));
  EXPECT_FALSE(container.read(kv::isCameraDiscoveryLoadingProvider));
  // The earlier background result does not cancel the user's request; it still completes and has
  // the last word.
  ASSERT_TRUE(kvtest::waitUntil([&] { return done; }));
  EXPECT_EQ(container.read(kv::availableCameraDevicesProvider), kvtest::defaultDiscoveryEntries())
      << "the user's own result replaces it";
}

TEST_F(CameraConnectionTest, SelectingTheFirstCamera) {
  auto selected = facade();
  std::vector<std::string> seen;
  QObject::connect(selected.get(), &kv::NotifierBase::changed, &context, [&]() {
    seen.push_back(selected->state().isLoading() ? "loading" : selected->camera() ? "camera" : "none");
  });
  const CameraEntity camera = select(0);
  // Exactly two publications are expected, which also rules out an intermediate state without a
  // camera.
  EXPECT_EQ(seen, (std::vector<std::string>{"loading", "camera"}));
  EXPECT_EQ(camera.devicePath(), "/dev/video0");
  EXPECT_TRUE(camera.isOpen());
  EXPECT_EQ(selected->camera(), camera);
  EXPECT_EQ(lifecycleCalls(), (Methods{"initializeCameraDevice(0)", "openCamera(100)"}));
  EXPECT_TRUE(log.contains("Camera selection successful - KV-0821-C12 (/dev/video0)"));
  // The data starts from the empty state: the two flags read false although both timers run.
  EXPECT_FALSE(connection()->state().value().isMonitoring);
  EXPECT_FALSE(connection()->state().value().isBackgroundDiscoveryRunning);
  EXPECT_TRUE(checkTimer()->active);
}

TEST_F(CameraConnectionTest, SelectingAnotherCameraClosesAndReleasesThePreviousFirst) {
  facade();
  const CameraEntity first = select(0);
  // Streaming is started so that the teardown has to include stopStreaming; the second selection
  // below has no stream and shows no such call.
  startStreaming(first);
  ASSERT_TRUE(manager->isStreaming("/dev/video0"));
  sdk->clearCalls();
  select(1);
  // The old camera is taken down completely before the new one is initialised. Opening first would
  // leave two cameras held at once.
  EXPECT_EQ(lifecycleCalls(), (Methods{"stopStreaming(100)", "closeCamera(100)", "releaseCameraHandle(100)",
                                       "initializeCameraDevice(1)", "openCamera(101)"}));
  EXPECT_EQ(repository->cachedDevicePaths(), (std::vector<std::string>{"/dev/video2"}));

  // The selected camera again: closed, released and initialised anew.
  sdk->clearCalls();
  // There is no shortcut for the camera already selected, so choosing it again also serves to
  // reset it.
  select(1);
  EXPECT_EQ(lifecycleCalls(),
            (Methods{"closeCamera(101)", "releaseCameraHandle(101)", "initializeCameraDevice(1)", "openCamera(101)"}));
}

TEST_F(CameraConnectionTest, ASelectionStartedDuringAnotherWaitsAndReleasesItsCamera) {
  auto selected = facade();
  // The slow open keeps the first selection inside its SDK call while the second one is started.
  sdk->on("openCamera", FakeChannelHandler::value(0, 20));
  bool firstDone = false;
  bool secondDone = false;
  auto first = [&]() -> QCoro::Task<> {
    co_await selected->selectCamera(0);
    firstDone = true;
  };
  auto second = [&]() -> QCoro::Task<> {
    co_await selected->selectCamera(1);
    secondDone = true;
  };
  kv::spawn(first());
  kv::spawn(second());
  // A background tick during the selection turns the state into data without a camera.
  discoverInBackground(kvtest::defaultDiscoveryEntries());
  EXPECT_TRUE(selected->state().isLoading()) << "the facade keeps showing loading";
  ASSERT_TRUE(kvtest::waitUntil([&] { return firstDone && secondDone; }));

  // The second selection starts its own calls after the first has opened handle 100, and then
  // closes and releases it. Running both side by side could leave handle 100 open with no
  // selection pointing to it.
  EXPECT_EQ(lifecycleCalls(), (Methods{"initializeCameraDevice(0)", "openCamera(100)", "closeCamera(100)",
                                       "releaseCameraHandle(100)", "initializeCameraDevice(1)", "openCamera(101)"}));
  EXPECT_EQ(repository->cachedDevicePaths(), (std::vector<std::string>{"/dev/video2"}))
      << "no camera is left open with an unreleased handle";
  ASSERT_TRUE(selected->camera().has_value());
  EXPECT_EQ(selected->camera()->devicePath(), "/dev/video2");
}

TEST_F(CameraConnectionTest, RefusedSelectionsPublishTheirErrorTexts) {
  facade();
  struct Case {
    int index;
    std::string text;
  };
  // The discovery has three entries, so 3 is the first index past the end. A negative index is
  // refused with a different text, the one also used for an entry without a path.
  const std::vector<Case> cases = {
      {3, "Exception: Device index 3 out of range"},
      {-1, "Exception: Device path not found for index -1"},
  };
  for (const auto& c : cases) {
    sdk->clearCalls();
    kvtest::run(container.read(kv::selectedCameraProvider)->selectCamera(c.index));
    EXPECT_EQ(container.read(kv::cameraErrorMessageProvider), c.text);
    EXPECT_EQ(connection()->state().errorText(), c.text);
    // A refusal comes before any SDK call, so nothing has to be undone.
    EXPECT_TRUE(lifecycleCalls().empty()) << c.index;
  }
  // Index 0 is within this list, but the entry has no path in brackets, so the path lookup fails
  // instead of the range check.
  discoverInBackground({"No path here"});
  sdk->clearCalls();
  kvtest::run(container.read(kv::selectedCameraProvider)->selectCamera(0));
  EXPECT_EQ(container.read(kv::cameraErrorMessageProvider), "Exception: Device path not found for index 0");
}

TEST_F(CameraConnectionTest, SelectionBeforeAnyDiscoveryFails) {
  // Must be set before the facade is read, since that read already triggers the first discovery.
  sdk->on("discoverCameraDevices", FakeChannelHandler::error("-5", "bus gone"));
  auto selected = facade();
  kvtest::run(selected->selectCamera(0));
  EXPECT_TRUE(selected->state().hasError());
  EXPECT_EQ(container.read(kv::cameraErrorMessageProvider), "Exception: No camera discovery data available");
  EXPECT_EQ(countOf("initializeCameraDevice"), 0);
}

TEST_F(CameraConnectionTest, AFailedUseCaseShowsTheFailureKindUntilTheNextSelection) {
  auto selected = facade();
  // Applies to one call, so the selection at the end of the test opens the camera normally.
  sdk->once("openCamera", FakeChannelHandler::value(-3));
  kvtest::run(selected->selectCamera(0));
  // The published text is the kind of failure, with neither the code -3 nor a message.
  EXPECT_EQ(container.read(kv::cameraErrorMessageProvider), "CameraFailure");
  EXPECT_TRUE(container.read(kv::isCameraSelectionLoadingProvider) == false);

  // Later data without a camera publishes nothing: the facade stays in its error state.
  discoverInBackground({"A (/dev/video8)"});
  EXPECT_TRUE(selected->state().hasError());
  // Brings back the default list so that the selection below finds its usual camera at index 0.
  discoverInBackground(kvtest::defaultDiscoveryEntries());
  select(0);
  EXPECT_FALSE(container.read(kv::cameraErrorMessageProvider).has_value());
}

TEST_F(CameraConnectionTest, TheFacadeIgnoresChangesThatKeepTheCamera) {
  auto selected = facade();
  select(0);
  int* published = countChanges(selected, &context);
  // Swaps the first two entries and drops the third. The selected /dev/video0 moves from index 0
  // to 1 and stays selected, because the selection follows the path and not the position.
  discoverInBackground({kvtest::defaultDiscoveryEntries()[1], kvtest::defaultDiscoveryEntries()[0]});
  checkTimer()->fire();
  kvtest::pump(5);
  EXPECT_EQ(*published, 0);
  ASSERT_TRUE(selected->camera().has_value()) << "reordering entries keeps the selection";
  // The check did run and was recorded in the connection state, although the facade published
  // nothing.
  EXPECT_TRUE(connection()->state().value().lastConnectionCheck.has_value());

  // An equal camera handed in is published all the same.
  selected->updateCameraState(*selected->camera());
  EXPECT_EQ(*published, 1);
  // A copy that differs in one field is published through the mirror, then by the facade itself.
  selected->updateCameraState(selected->camera()->copyWith({.isOnSimulation = true}));
  // One from the equal camera above and two from this copy make three.
  EXPECT_EQ(*published, 3);
  EXPECT_TRUE(connection()->selectedCamera()->isOnSimulation());
}

TEST_F(CameraConnectionTest, AnUnpluggedCameraIsClearedWithoutSdkCalls) {
  struct Case {
    const char* name;
    // Chooses which of the two ways notices the missing camera; the expected cleanup is the same
    // for both.
    bool throughCheck;
  };
  for (const Case c : {Case{"discovery", false}, Case{"2 s check", true}}) {
    SCOPED_TRACE(c.name);
    auto selected = facade();
    discoverInBackground(kvtest::defaultDiscoveryEntries());
    const CameraEntity camera = select(0);
    container.read(kv::selectedCameraIndexProvider)->set(0);
    startStreaming(camera);
    ASSERT_TRUE(manager->isStreaming("/dev/video0"));
    sdk->clearCalls();

    // Keeps just the second default entry, so /dev/video0 is gone.
    const std::vector<std::string> without = {kvtest::defaultDiscoveryEntries()[1]};
    if (c.throughCheck) {
      // A user discovery goes through loading, so the listener sees no removal.
      sdk->on("discoverCameraDevices", FakeChannelHandler::value(without));
      kvtest::run(discovery()->discoverCameras());
      // The camera is still selected after the user's discovery, which proves that the check below
      // does the clearing.
      ASSERT_TRUE(selected->camera().has_value());
      checkTimer()->fire();
    } else {
      discoverInBackground(without);
    }
    ASSERT_TRUE(kvtest::waitUntil([&] { return !selected->camera().has_value(); }));
    EXPECT_TRUE(selected->state().hasData());
    EXPECT_FALSE(container.read(kv::selectedCameraIndexProvider)->state().has_value());
    // The cached handle is forgotten without being released, since the device behind it no longer
    // exists.
    EXPECT_FALSE(repository->getCachedCameraHandle("/dev/video0").has_value());
    EXPECT_EQ(container.read(kv::cameraStreamProvider)->state().count("/dev/video0"), 0u);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !manager->isStreaming("/dev/video0"); }));
    EXPECT_TRUE(kvtest::waitForWorkerThreads());
    EXPECT_TRUE(lifecycleCalls().empty()) << "no stop, close or release";
    EXPECT_TRUE(log.contains("Camera selection cleared due to disconnection (no close/release attempt)"));

    // Ends this round's providers so that the next case builds new ones, and the following line
    // restores the reply that the check case had replaced.
    container.disposeAll();
    sdk->on("discoverCameraDevices", FakeChannelHandler::value(kvtest::defaultDiscoveryEntries()));
  }
}

TEST_F(CameraConnectionTest, TheTwoClearingsDifferInWhatStaysOpen) {
  auto selected = facade();
  const CameraEntity camera = select(0);
  startStreaming(camera);
  sdk->clearCalls();
  kvtest::run(selected->clearSelectionLightweight());
  EXPECT_FALSE(selected->camera().has_value());
  EXPECT_FALSE(manager->isStreaming("/dev/video0"));
  // The lightweight clearing stops the stream but leaves the camera open and its handle cached.
  EXPECT_TRUE(repository->getCachedCameraHandle("/dev/video0").has_value());
  EXPECT_EQ(lifecycleCalls(), (Methods{"stopStreaming(100)"}));

  select(0);
  sdk->clearCalls();
  kvtest::run(selected->clearSelection());
  EXPECT_FALSE(selected->camera().has_value());
  EXPECT_FALSE(repository->getCachedCameraHandle("/dev/video0").has_value());
  // The full clearing closes and releases as well. No stopStreaming appears because no stream was
  // started after the new selection.
  EXPECT_EQ(lifecycleCalls(), (Methods{"closeCamera(100)", "releaseCameraHandle(100)"}));

  sdk->clearCalls();
  kvtest::run(selected->clearSelection());
  EXPECT_TRUE(lifecycleCalls().empty()) << "nothing to clear";
}

TEST_F(CameraConnectionTest, DisposingStopsBothTimers) {
  facade();
  // Both pointers are fetched before disposal, so the timers that were running can be examined
  // afterwards.
  kvtest::ManualTimer* discoveryTicks = discoveryTimer();
  kvtest::ManualTimer* checks = checkTimer();
  container.disposeAll();
  EXPECT_FALSE(discoveryTicks->active);
  EXPECT_FALSE(checks->active);
  EXPECT_FALSE(discoveryService->isRunning());
  EXPECT_TRUE(log.contains("Connection monitoring stopped"));
}

}  // namespace
