// Eight simulated 1920x1080 YUY2 30 fps cameras put into the grid holder and started with
// "Stream All", the grid view shown in the eight-slot layout (offscreen platform). Reports the
// lowest rate any camera showed in the frame-rate state, the UI thread's longest stall (the
// longest gap between two turns of a 5 ms timer, as the eight-camera benchmark measures it),
// frames painted per second per slot view, CPU time per frame served and the resident size at
// the start and end of the measurement. The measurement lasts 20 s; --measure_seconds=600 makes
// it ten minutes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "bench_support.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/managers/texture_manager.h"
#include "core/platform/async.h"
#include "core/platform/channel/plugin_library.h"
#include "core/platform/state/provider.h"
#include "core/widgets/texture_view.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"
#include "features/simulation/data/services/simulation_streaming_service.h"
#include "features/simulation/domain/usecases/apply_camera_configuration_use_case.h"
#include "features/simulation/domain/usecases/assign_camera_to_slot_use_case.h"
#include "features/simulation/presentation/providers/simulation_camera_provider.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "features/simulation/presentation/widgets/camera_preview_section.h"
#include "features/simulation/presentation/widgets/camera_slot_widget.h"
#include "features/simulation/presentation/widgets/simulation_content_refactored.h"
#include "features/simulation/presentation/widgets/simulation_grid_widget.h"
#include "features/simulation/simulation_fakes.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "support/event_loop.h"

namespace {

constexpr int kCameras = 8;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

using kvbench::cameraPath;
using kvbench::cpuSeconds;
using kvbench::residentMb;

// Counts the paint events of one widget.
class PaintCounter : public QObject {
 public:
  // A running total that is not reset; the measurement takes the difference between two readings.
  int64_t paints = 0;
  // Returning false passes the event on, so the view still paints as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void BM_EightCameraGrid(benchmark::State& state) {
  const int measureSeconds = static_cast<int>(state.range(0));
  auto opened = kvbench::openCameras(kvbench::cameraSet(kCameras, "Kovira USB ", kWidth, kHeight), kCameras);
  if (!opened) {
    state.SkipWithError("camera did not initialise");
    return;
  }
  // The stream environment refers to this map, so it has to outlive the manager declared further
  // down.
  std::map<std::string, kv::KyCameraHandle> handles = std::move(*opened);
  std::vector<kv::CameraEntity> cameras;
  for (int i = 0; i < kCameras; ++i) {
    kv::CameraFields fields;
    fields.deviceName = kvbench::cameraName("Kovira USB ", i);
    fields.devicePath = cameraPath(i);
    fields.interfaceType = kv::KyCameraInterfaceType::usb;
    fields.isInitialized = true;
    fields.isOpen = true;
    fields.isKoviraCamera = true;
    // The same size, rate and format that the simulator was given for each camera; index 0 selects
    // this single entry.
    fields.formatList = {kv::CameraFormatEntity(0, kWidth, kHeight, 30, kv::KyImageFormat::yuy2)};
    fields.selectedFormatIndex = 0;
    cameras.emplace_back(fields);
  }

  // Shared by the stream environment and the streaming service, so both look up textures in the
  // same manager.
  auto textures = std::make_shared<kv::TextureManager>();
  kv::CameraStreamEnvironment environment;
  // at() throws for an unknown path; the paths used here are those of the eight cameras opened
  // above.
  environment.cameraHandle = [&handles](const std::string& p) -> std::optional<kv::KyCameraHandle> {
    return handles.at(p);
  };
  environment.uniqueId = [textures](const std::string& p) { return textures->getUniqueIdForDevicePath(p); };
  // Declared before the container, because the stream notifier keeps a plain pointer to it and has
  // to be gone first.
  kv::CameraStreamManager manager(environment);

  kv::ProviderContainer container;
  kv::ProviderContainer::setRoot(&container);
  // The notifier is given this container's frame-rate holder, the same one the ticker below
  // samples.
  container.overrideProvider(kv::cameraStreamProvider, [&manager](kv::Ref& ref) {
    return std::make_shared<kv::CameraStreamNotifier>(ref.read(kv::cameraFpsProvider), &manager);
  });
  kv::SimulationNotifierRefactored::CameraPorts ports;
  // There is no discovery and no main camera here, so the grid's eight cameras are the only ones
  // in play.
  ports.discovery = []() { return std::optional<kv::CameraDiscoveryEntity>(); };
  ports.mainCamera = []() { return std::optional<kv::CameraEntity>(); };
  ports.clearMainSelectionLightweight = []() -> QCoro::Task<> { co_return; };
  ports.handleStreamDisconnection = [](const std::string&) {};
  // Reports success without closing anything.
  ports.releaseCamera = [](kv::CameraEntity) -> QCoro::Task<kv::Result<kv::Unit>> { co_return kv::success(); };
  ports.dropFromCameraCache = [](const std::string&) {};
  // The delay is a real one, so waits made through this port take their true time.
  ports.delay = [](int ms) { return kv::delay(ms); };
  auto streaming =
      std::make_shared<kv::SimulationStreamingService>(kv::SimulationStreamingService::portOf(container), textures);
  // Firmware, profile and OSP work is replaced by fakes, which leaves the streaming path as the
  // real part of the run.
  auto record = std::make_shared<kv::SimulationCameraNotifier>(
      std::make_shared<kv::AssignCameraToSlotUseCase>(std::make_shared<kvtest::FakeFirmwareInfo>()),
      std::make_shared<kv::ApplyCameraConfigurationUseCase>(std::make_shared<kvtest::FakeApplyProfile>(),
                                                            std::make_shared<kvtest::FakeActivateOsp>(),
                                                            std::make_shared<kvtest::FakeGetProfiles>()));
  auto holder = std::make_shared<kv::SimulationNotifierRefactored>(std::move(ports), streaming, record);
  // Hands out the one holder built above, so the view shows the same state that the cameras are
  // assigned to below.
  container.overrideProvider(kv::simulationProviderRefactored, [holder](kv::Ref&) { return holder; });
  auto fps = container.read(kv::cameraFpsProvider);

  // Camera i goes to slot i, and each assignment finishes before the next one starts.
  for (int i = 0; i < kCameras; ++i)
    kvtest::run(holder->assignCamera(cameras[static_cast<size_t>(i)], kv::CameraConfigType::defaultConfig, std::nullopt,
                                     std::nullopt, i));

  // Held by pointer so that the view can be destroyed by hand before the container is disposed of.
  auto content = std::make_unique<kv::simulation_grid::SimulationContentRefactored>();
  content->resize(1920, 1000);
  content->show();
  // Clicking the button starts the streams through the view, as a user would.
  content->streamAllButton()->click();
  if (!kvtest::waitUntil([&] { return holder->state().streamingCount() == kCameras; }, 30000)) {
    state.SkipWithError("the grid did not stream all cameras");
    return;
  }
  std::vector<std::unique_ptr<PaintCounter>> counters;
  // A slot may get its texture view only after its stream has started, and a paint filter needs a
  // view to sit on.
  kvtest::waitUntil(
      [&] {
        for (int i = 0; i < kCameras; ++i) {
          if (!content->grid()->slotWidget(i)->previewSection()->textureView()) return false;
        }
        return true;
      },
      10000);
  // A counter is added even for a slot without a view, so the index stays the slot number. Such a
  // counter stays at 0 and brings the lowest paint rate down to 0.
  for (int i = 0; i < kCameras; ++i) {
    counters.push_back(std::make_unique<PaintCounter>());
    if (auto* view = content->grid()->slotWidget(i)->previewSection()->textureView())
      view->installEventFilter(counters.back().get());
  }
  kvtest::pump(4000);  // warm-up: the start-up disturbance leaves the frame-rate averages

  for (auto _ : state) {
    // Starts at infinity so that the first sample replaces it.
    double lowestFps = std::numeric_limits<double>::infinity();
    const int64_t servedBefore = kvbench::framesServedByAll(kCameras);
    std::vector<int64_t> paintsBefore;
    // Paints from the start-up and warm-up are taken off later: 500 before and 1100 after count as
    // 600.
    for (const auto& c : counters) paintsBefore.push_back(c->paints);

    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestGapMs = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      // restart returns the time since the last tick and starts the next gap. A longest gap of 17
      // ms is reported as a stall of 12 ms, since the 5 ms tick is subtracted.
      longestGapMs = std::max(longestGapMs, sinceTick.restart());
      for (int i = 0; i < kCameras; ++i) {
        auto it = fps->state().find(cameraPath(i));
        // A camera missing from the state counts as 0 fps, so one that drops out shows in the
        // lowest rate.
        lowestFps = std::min(lowestFps, it == fps->state().end() ? 0.0 : it->second);
      }
    });
    const double rssStart = residentMb();
    ticker.start();
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    QElapsedTimer window;
    window.start();
    // The ticker fires only while this loop turns the event queue, so a slow handler or paint
    // shows up as a longer gap.
    kvbench::processEventsUntil(window, measureSeconds * 1000);
    ticker.stop();
    // The true duration is used for the rates, since the last turn of the loop may run past the
    // requested end.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // User and system time of the whole process over all its threads: 50 s of CPU in a 20 s window
    // is 2.5 cores busy.
    const double cpu = cpuSeconds() - cpuBefore;
    state.SetIterationTime(elapsed);

    // At the full rate, 8 cameras at 30 fps over 20 s serve 4800 frames.
    const int64_t frames = kvbench::framesServedByAll(kCameras) - servedBefore;
    double lowestPaints = std::numeric_limits<double>::infinity();
    double paints = 0;
    for (size_t i = 0; i < counters.size(); ++i) {
      // 600 paints in 20 s are 30 per second for that slot.
      const double perSecond = static_cast<double>(counters[i]->paints - paintsBefore[i]) / elapsed;
      lowestPaints = std::min(lowestPaints, perSecond);
      paints += perSecond;
    }
    state.counters["lowest_fps_in_state"] = lowestFps;
    kvbench::reportStreamFigures(state, frames, elapsed, cpu, longestGapMs, 5);
    // The mean over the slots; the lowest slot is reported beside it, so one starved view is not
    // hidden by the others.
    state.counters["paints_per_s_per_slot"] = paints / static_cast<double>(counters.size());
    state.counters["lowest_paints_per_s_slot"] = lowestPaints;
    state.counters["rss_start_mb"] = rssStart;
    state.counters["rss_end_mb"] = residentMb();
  }

  // The order matters from here on: streams stop, their workers end, the view goes, then the
  // container, and the root is cleared last.
  content->stopAllButton()->click();
  kvtest::waitUntil([&] { return holder->state().streamingCount() == 0; }, 30000);
  // The workers should be gone before the manager and the handle map leave scope.
  kvtest::waitUntil([] { return kv::liveStreamWorkerThreads() == 0; });
  content.reset();
  container.disposeAll();
  kv::ProviderContainer::setRoot(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  int measureSeconds = 20;
  const std::string option = "--measure_seconds=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // rfind from position 0 tests for the prefix. --measure_seconds=600 gives 600, and a value of
    // 0 is raised to 1.
    if (arg.rfind(option, 0) == 0) measureSeconds = std::max(1, std::stoi(arg.substr(option.size())));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Registered at run time, because the duration is known only after the command line has been
  // read; the BENCHMARK macro registers before main.
  benchmark::RegisterBenchmark("BM_EightCameraGrid", BM_EightCameraGrid)
      ->Arg(measureSeconds)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::_Exit(0);
}
