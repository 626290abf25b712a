// The grid's wiring in the running application over the simulated cameras: made before the
// home screen, paused and resumed with the Simulation tab, emptied when its camera is unplugged,
// and giving a camera up to the camera information panel. Slots are filled and streamed through
// the grid holder.

#include <gtest/gtest.h>

#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/service_locator.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/repositories/camera_repository.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/camera_management/presentation/providers/software_rendering_provider.h"
#include "features/camera_management/presentation/widgets/camera_information.h"
#include "features/simulation/presentation/providers/simulation_camera_provider.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "presentation/screens/home_screen.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/sim_control.h"

namespace kv {
namespace {

using kvtest::run;
using kvtest::SimControl;
using kvtest::waitUntil;

// Fills grid slots with simulated cameras in the started application and compares the grid's own
// slot state with what the simulator records. Each test starts the application, chooses the main
// camera, and has stream() put another camera into a slot and wait for its frames. The main camera
// has to be chosen before otherCamera() is called, which returns the first discovered path that
// differs from it. The tests then unplug the camera, change tabs or select it elsewhere, and poll
// for the outcome with one shared time limit.
constexpr int kGridWaitMs = 15000;

class GridWiringTest : public kvtest::AppTestFixture {
 protected:
  static ProviderContainer& root() { return ProviderContainer::root(); }
  static std::shared_ptr<SimulationNotifierRefactored> grid() { return root().read(simulationProviderRefactored); }
  static SimControl& sim() { return SimControl::instance(); }

  // Empty while no main camera is selected. An empty optional differs from every path, so
  // otherCamera() would then return the first discovered path.
  static std::optional<std::string> mainCameraPath() {
    auto camera = root().read(selectedCameraProvider)->camera();
    return camera ? std::optional<std::string>(camera->devicePath()) : std::nullopt;
  }
  // A discovered camera other than the main one.
  static std::string otherCamera() {
    auto discovery = root().read(cameraDiscoveryProvider)->discovery();
    // ASSERT_TRUE returns without a value and cannot be used in a function returning a string, so
    // the failure is recorded here and an empty path is returned.
    EXPECT_TRUE(discovery);
    if (!discovery) return {};
    for (int i = 0; i < static_cast<int>(discovery->deviceEntries().size()); ++i) {
      auto path = discovery->getDevicePathFromIndex(i);
      if (path && path != mainCameraPath()) return *path;
    }
    ADD_FAILURE() << "one camera only";
    return {};
  }
  // Also false while there is no discovery at all, so it can be polled at any time.
  static bool listed(const std::string& path) {
    auto discovery = root().read(cameraDiscoveryProvider)->discovery();
    return discovery && discovery->getDeviceIndexFromPath(path).has_value();
  }

  // Puts the camera into `slot`, made ready as the grid's camera dialog does, and starts its stream.
  static void stream(int slot, const std::string& path) {
    // The index is looked up once, without waiting, so the camera must be listed already. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    auto discovery = root().read(cameraDiscoveryProvider)->discovery();
    ASSERT_TRUE(discovery);
    auto index = discovery->getDeviceIndexFromPath(path);
    ASSERT_TRUE(index) << path;
    auto camera = run(sl.get<DialogCameraSelectionUseCase>()->call(*index, discovery));
    ASSERT_TRUE(camera.isRight()) << path;
    // The slot is filled before it is toggled, and toggled once: the flag is expected to be set
    // afterwards, so the slot must not be streaming when this helper is called.
    run(grid()->assignCamera(camera.rightValue(), CameraConfigType::defaultConfig, {}, {}, slot));
    run(grid()->toggleStreaming(slot), kGridWaitMs);
    ASSERT_TRUE(flagged(slot));
    ASSERT_TRUE(framesFlow(path));
  }
  // The grid's own view, which stays true while the grid is paused; simStreams() gives the
  // simulator's view. The slot is dereferenced unchecked, so it must exist.
  static bool flagged(int slot) { return grid()->state().getSlot(slot)->isStreaming; }
  static bool occupied(int slot) { return grid()->state().getSlot(slot)->hasCamera(); }
  static bool simStreams(const std::string& path) { return sim().cameraState(path).value("streaming", false); }
  static bool framesFlow(const std::string& path) {
    auto served = [&] { return sim().cameraState(path).value("framesServed", int64_t{0}); };
    // Only frames served after this point count: with 40 served on entry, the wait ends at 41.
    const int64_t before = served();
    return waitUntil([&] { return served() > before; }, kGridWaitMs);
  }
  // The stream calls of the camera at `path` in the simulator's call log.
  static std::vector<std::string> streamCalls(const std::string& path) {
    // The log is filtered by the handle the camera has now, so calls made under an earlier handle
    // are left out.
    const int handle = sim().handleOf(path);
    std::vector<std::string> calls;
    for (const auto& entry : sim().callLog()) {
      const std::string method = entry.value("method", "");
      if (method != "startStreaming" && method != "stopStreaming") continue;
      const auto& args = entry["args"];
      // The handle is logged either as a bare number or as the first element of an array: 7 and
      // [7, 1] both give 7. Other shapes leave -1.
      int id = -1;
      if (args.is_number_integer()) id = args.get<int>();
      if (args.is_array() && !args.empty()) id = args.at(0).get<int>();
      if (id == handle) calls.push_back(method);
    }
    return calls;
  }
  void clickTab(TabType tab) {
    QTest::mouseClick(homeScreen()->tabButtons()->button(tab), Qt::LeftButton);
    ASSERT_EQ(homeScreen()->currentTab(), tab);
  }
};

TEST_F(GridWiringTest, TheGridWatchesDiscoveryFromBeforeTheHomeScreenAndLetsGoOfAnUnpluggedCamera) {
  bool gridBeforeHome = false;
  bool framesBeforeHome = false;
  afterApplicationHooks = [&] {
    auto& hooks = SimulationProviderInitializer::defaultHooks();
    // The original factory is captured by value because this local is gone by the time the home
    // screen is made.
    auto createHome = hooks.createHomeScreen;
    hooks.createHomeScreen = [&, createHome](QWidget* parent) {
      // Sampled before createHome runs, so providers that the home screen itself brings into being
      // do not count.
      gridBeforeHome = root().exists(simulationProviderRefactored) && root().exists(cameraDiscoveryProvider);
      framesBeforeHome = root().exists(softwareRenderingFramesProvider);
      return createHome(parent);
    };
  };
  start();
  EXPECT_TRUE(gridBeforeHome);
  EXPECT_TRUE(framesBeforeHome);
  chooseFirstCamera();

  const std::string path = otherCamera();
  stream(5, path);
  ASSERT_TRUE(sim().unplug(path));
  ASSERT_TRUE(waitUntil([&] { return !occupied(5); }, kGridWaitMs));
  // Checked without a further wait: once the slot is empty, the cached handle must be gone too.
  EXPECT_FALSE(sl.get<CameraRepository>()->getCachedCameraHandle(path));

  ASSERT_TRUE(sim().plug(path));
  // stream() does not wait for discovery, so the replugged camera has to be listed first.
  ASSERT_TRUE(waitUntil([&] { return listed(path); }, kGridWaitMs));
  stream(5, path);
  EXPECT_GT(sim().handleOf(path), 0);
}

TEST_F(GridWiringTest, OnlyLeavingAndEnteringTheSimulationTabPausesAndResumesTheGrid) {
  start();
  chooseFirstCamera();
  clickTab(TabType::simulation);
  const std::string path = otherCamera();
  stream(0, path);
  // Drops the startStreaming made by stream(), leaving only the pause and the resume for the exact
  // comparison at the end.
  sim().clearCallLog();

  clickTab(TabType::settings);
  // Without this wait, the later wait for streaming could succeed on the stream that was not yet
  // paused.
  ASSERT_TRUE(waitUntil([&] { return !simStreams(path); }, kGridWaitMs));
  EXPECT_TRUE(flagged(0)) << "a paused slot keeps its flag";
  clickTab(TabType::tools);
  clickTab(TabType::simulation);
  ASSERT_TRUE(waitUntil([&] { return simStreams(path); }, kGridWaitMs));
  EXPECT_TRUE(framesFlow(path));
  EXPECT_TRUE(flagged(0));
  EXPECT_EQ(streamCalls(path), (std::vector<std::string>{"stopStreaming", "startStreaming"}))
      << "Settings to Tools neither pauses nor resumes";
}

TEST_F(GridWiringTest, ChoosingTheCameraOfASlotInTheInformationPanelTakesItOverWithItsHandle) {
  start();
  chooseFirstCamera();
  const std::string path = otherCamera();
  stream(3, path);
  // Noted before the hand-over, to show later that the camera was not reopened under another
  // handle.
  const int handle = sim().handleOf(path);

  auto* info = shown<CameraInformation>();
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !info->isSelecting(); }, kGridWaitMs));
  QTest::mouseClick(info->dropdown(), Qt::LeftButton);
  ASSERT_TRUE(info->dropdown()->isMenuOpen());
  const auto& items = *info->dropdown()->config().items;
  int row = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].value == path) row = static_cast<int>(i);
  }
  ASSERT_GE(row, 0);
  QTest::mouseClick(info->dropdown()->menu()->row(row), Qt::LeftButton);

  // Both conditions are needed, as the path may change while the selection is still in progress.
  ASSERT_TRUE(waitUntil([&] { return mainCameraPath() == path && !info->isSelecting(); }, kGridWaitMs));
  EXPECT_FALSE(occupied(3));
  EXPECT_FALSE(grid()->cameras().state().assignments.count(3));
  EXPECT_EQ(sim().handleOf(path), handle) << "the slot's handle serves the main selection";
  EXPECT_TRUE(sim().cameraState(path).value("open", false));
  // A missing cache entry is compared as a default handle instead of dereferencing an empty
  // optional.
  EXPECT_EQ(sl.get<CameraRepository>()->getCachedCameraHandle(path).value_or(KyCameraHandle{}).handleId, handle);
}

}  // namespace
}  // namespace kv
