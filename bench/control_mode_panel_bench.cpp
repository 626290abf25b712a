// Control mode panel over the real holders, data layer and simulated SDK library: the main
// camera switched ISP -> UVC -> ISP. Reports, for each switch, the time until every property
// holder the panel shows has loaded and the panel has been painted, and the longest single
// stretch the user-interface thread spent in one event (or in the switch itself).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/state/provider.h"
#include "features/property_controls/data/datasources/property_remote_data_sources.h"
#include "features/property_controls/data/repositories/property_repositories.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/widgets/control_mode_content.h"
#include "support/event_loop.h"
#include "support/selected_camera_stub.h"

namespace {

constexpr const char* kIspCamera = "/dev/video0";  // the maker's eHDR USB camera

// Records the longest time the thread spent delivering one event while measuring.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  // Times outermost events only. A handler may send further events, which re-enter this method;
  // depth_ lets those pass untimed, as their time is already in the outer event's. A 12 ms event
  // that spends 5 ms in a nested one is recorded once, as 12 ms.
  bool notify(QObject* receiver, QEvent* event) override {
    if (!measuring || depth_ > 0) return QApplication::notify(receiver, event);
    ++depth_;
    const auto start = std::chrono::steady_clock::now();
    const bool handled = QApplication::notify(receiver, event);
    longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start));
    --depth_;
    return handled;
  }
  // Set only while a switch waits for its properties and paints, so the first load and the
  // settling pauses do not count.
  bool measuring = false;
  std::chrono::duration<double, std::milli> longest{0};

 private:
  // Above zero while a timed event is being delivered.
  int depth_ = 0;
};

// The holders of the panel's properties for the camera's mode.
std::vector<kv::PropertyKey> shownKeys(const kv::CameraEntity& camera) {
  // The ISP list depends on whether the camera supports eHDR; for any other mode the keys come
  // from the three fixed UVC groups.
  std::vector<kv::PropertyKey> keys;
  if (camera.controlMode() == kv::ControlMode::isp) {
    for (auto type : kv::IspSectionConfig::getPropertiesForCamera(camera.isSupportEHDR())) {
      keys.push_back(kv::ispKey(camera, type));
    }
  } else {
    for (auto group :
         {kv::UvcPropertyGroup::whiteBalance, kv::UvcPropertyGroup::exposure, kv::UvcPropertyGroup::imageAdjust}) {
      for (auto type : kv::properties(group)) keys.push_back(kv::uvcKey(camera, type));
    }
  }
  return keys;
}

// Keys without a holder are skipped, so the answer is also true when none of the camera's keys has
// one.
bool allLoaded(kv::ProviderContainer& container, const kv::CameraEntity& camera) {
  for (const auto& key : shownKeys(camera)) {
    if (!container.exists(kv::propertyProvider(key))) continue;  // a view the mode does not show
    const auto& state = container.read(kv::propertyProvider(key))->state();
    // A failure counts as loaded, so a property that cannot be read does not hold the wait until
    // its timeout. A holder with neither a property nor a failure has yet to load, even when it is
    // not marked as loading.
    if (state.isLoading || (!state.property && !state.failure)) return false;
  }
  return true;
}

// When complete is false the wait ran out, and loadedAndPaintedMs then contains the full 10 s of
// waiting.
struct SwitchFigures {
  double loadedAndPaintedMs = 0;
  double longestStallMs = 0;
  bool complete = false;
};

void BM_ControlModePanelSwitch(benchmark::State& state) {
  // The cast holds because main creates a TimedApplication as the process's single application
  // object.
  auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
  auto handles = std::make_shared<kvbench::MappedCameraHandles>();
  auto handle = kvtest::run(kv::KoviraSDKService::initializeCameraDevice(0));
  if (!handle.isSuccess()) return state.SkipWithError("camera did not initialise");
  kvtest::run(kv::KoviraSDKService::openCamera(*handle.data()));
  handles->handles[kIspCamera] = *handle.data();
  const kv::CameraFields fields{.deviceName = "Kovira KV-0821-C12-M",
                                .devicePath = kIspCamera,
                                .interfaceType = kv::KyCameraInterfaceType::usb,
                                .isKoviraCamera = true,
                                .isInitialized = true,
                                .isOpen = true,
                                .controlMode = kv::ControlMode::isp};
  // The two entities differ in control mode alone. They share the device path, so both modes reach
  // the one open camera through the same handle.
  kv::CameraFields uvcFields = fields;
  uvcFields.controlMode = kv::ControlMode::uvc;
  const kv::CameraEntity isp(fields);
  const kv::CameraEntity uvc(uvcFields);

  std::vector<SwitchFigures> toUvc, toIsp;
  for (auto _ : state) {
    kv::ProviderContainer container;
    kvbench::overridePropertyUseCases(container, handles);
    // The override below reads this variable by reference, so a new value is seen when the
    // provider is evaluated again.
    std::optional<kv::CameraEntity> main = isp;
    container.overrideProvider(kv::propertyMainCameraProvider, [&main](kv::Ref&) { return main; });
    kvtest::SelectedCameraStub stub(container);
    // The panel is given no container, so the root has to be set before it is built.
    kv::ProviderContainer::setRoot(&container);
    stub.select(isp);
    {
      // The window has a scope of its own, so it and its child panel are destroyed before the root
      // is cleared and the container goes.
      QWidget window;
      auto* panel = new kv::ControlModeContent(&window);
      window.resize(700, 2600);
      panel->resize(700, 2600);
      window.show();
      // The first load is not measured; it makes sure that the switch to UVC starts from a fully
      // loaded ISP panel.
      if (!kvtest::waitUntil([&] { return allLoaded(container, isp); }, 10000)) {
        return state.SkipWithError("the first panel did not load");
      }
      kvtest::pump(50);

      // Measures one switch in two parts: the direct work of changing the camera, then the event
      // loop until the new mode's holders have loaded, followed by a paint.
      const auto switchTo = [&](const kv::CameraEntity& camera) {
        SwitchFigures figures;
        app->longest = std::chrono::duration<double, std::milli>{0};
        QElapsedTimer clock;
        clock.start();
        const auto start = std::chrono::steady_clock::now();
        // The variable has to change before the provider is invalidated and the selection moves,
        // or a rebuild could still read the old camera.
        main = camera;
        container.invalidate(kv::propertyMainCameraProvider);
        stub.select(camera);
        // This work runs directly, not as an event delivered by the loop, so notify would miss it
        // as a whole. It is timed here while measuring is still off.
        const std::chrono::duration<double, std::milli> rebuild = std::chrono::steady_clock::now() - start;
        app->measuring = true;
        figures.complete = kvtest::waitUntil([&] { return allLoaded(container, camera); }, 10000);
        // repaint paints at once instead of posting an update for later, so the painting falls
        // inside the clock.
        window.repaint();
        // Nanoseconds to milliseconds: 12,500,000 ns is 12.5 ms. The clock has run since before
        // the camera changed, so the rebuild is included.
        figures.loadedAndPaintedMs = clock.nsecsElapsed() / 1e6;
        app->measuring = false;
        // With a rebuild of 8 ms and a longest event of 14 ms the stall is 14 ms; the two are not
        // added.
        figures.longestStallMs = std::max(rebuild, app->longest).count();
        kvtest::pump(50);
        return figures;
      };
      // The panel starts in ISP, so the switch to UVC comes first and the second one brings it
      // back.
      toUvc.push_back(switchTo(uvc));
      toIsp.push_back(switchTo(isp));
    }
    // Events left over from the destroyed window run while the root container is still set.
    kvtest::pump(5);
    kv::ProviderContainer::setRoot(nullptr);
  }
  kvtest::run(kv::KoviraSDKService::closeCamera(*handle.data()));

  // Takes the field as a member pointer, so one helper serves any of the figures. An empty list
  // gives 0 instead of a division by zero.
  const auto mean = [](const std::vector<SwitchFigures>& all, double SwitchFigures::*field) {
    double sum = 0;
    for (const auto& f : all) sum += f.*field;
    return all.empty() ? 0 : sum / static_cast<double>(all.size());
  };
  const auto worst = [](const std::vector<SwitchFigures>& all, double SwitchFigures::*field) {
    double out = 0;
    for (const auto& f : all) out = std::max(out, f.*field);
    return out;
  };
  bool complete = true;
  for (const auto* all : {&toUvc, &toIsp}) {
    for (const auto& f : *all) complete = complete && f.complete;
  }
  state.counters["to_uvc_loaded_painted_ms"] = mean(toUvc, &SwitchFigures::loadedAndPaintedMs);
  state.counters["to_isp_loaded_painted_ms"] = mean(toIsp, &SwitchFigures::loadedAndPaintedMs);
  // The load times are means, but the stall is the single worst one over both directions, so one
  // long freeze is not averaged away.
  state.counters["longest_stall_ms"] =
      std::max(worst(toUvc, &SwitchFigures::longestStallMs), worst(toIsp, &SwitchFigures::longestStallMs));
  // A value of 0 means that at least one switch timed out and the mean times include that wait.
  state.counters["all_loaded"] = complete ? 1 : 0;
}

// Five iterations give five figures for each direction.
BENCHMARK(BM_ControlModePanelSwitch)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Offscreen is only the default; a platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Leaves at once, without running the destructors of app or of static objects.
  std::_Exit(0);
}
