// Drags of a property slider and of the exposure limits slider over the real holders, data layer
// and simulated SDK library: synthetic mouse moves across the slider at 120 events/s. Reports the
// user-interface time per move event (mean and 99th percentile of the synchronous handling, and
// the mean including the replies delivered between moves) and checks that every value passed was
// written once, in order, and that the simulator holds the last one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSlider>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/channel/plugin_library.h"
#include "core/platform/state/provider.h"
#include "features/property_controls/data/datasources/property_remote_data_sources.h"
#include "features/property_controls/data/repositories/property_repositories.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/widgets/isp_exposure_range_slider.h"
#include "features/property_controls/presentation/widgets/unified_property_slider.h"
#include "presentation/widgets/common/range_slider.h"
#include "support/event_loop.h"
#include "support/selected_camera_stub.h"

namespace {

// Two benchmarks open a simulated camera, build a fresh Stack around it in each iteration, and
// wait until the slider row is shown. They then clear the simulator's call log and hand the slider
// to drag(). The application object in main times event delivery during the drag, so drag() works
// only under a TimedApplication. Afterwards the values the slider signalled are compared with the
// calls the simulator logged, and report() turns timings and checks into counters. Signals are
// connected and the log cleared after set-up but before the press, so that both records cover the
// drag alone.
constexpr const char* kIspCamera = "/dev/video0";    // the maker's USB camera (ISP)
constexpr const char* kPlainCamera = "/dev/video4";  // the plain UVC camera, brightness 0..255
constexpr int kEventsPerSecond = 120;

// Sums the time the thread spends delivering events while measuring.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  // Only the outermost delivery is timed: a handler that sends further events re-enters here with
  // depth_ at 1 and goes straight through. Without that, a 50 us move containing a 20 us nested
  // event would add 70 us to busy instead of 50.
  bool notify(QObject* receiver, QEvent* event) override {
    if (!measuring || depth_ > 0) return QApplication::notify(receiver, event);
    ++depth_;
    const auto start = std::chrono::steady_clock::now();
    const bool handled = QApplication::notify(receiver, event);
    busy += std::chrono::steady_clock::now() - start;
    --depth_;
    return handled;
  }
  // Switched on by drag() just before the press and off after the last replies, so building and
  // tearing down the window cost nothing in the figures.
  bool measuring = false;
  std::chrono::nanoseconds busy{0};

 private:
  int depth_ = 0;
};

// The real property data layer over the simulator, with the camera as the main camera.
struct Stack {
  // The overrides go in before the stub and the window's widgets use the container, and the
  // container becomes the root before the camera is selected. The camera is captured by value, so
  // the provider doesn't depend on the caller's object.
  explicit Stack(const kv::CameraEntity& camera, std::shared_ptr<kvbench::MappedCameraHandles> handles) {
    kvbench::overridePropertyUseCases(container, std::move(handles));
    container.overrideProvider(kv::propertyMainCameraProvider,
                               [camera](kv::Ref&) -> std::optional<kv::CameraEntity> { return camera; });
    stub = std::make_unique<kvtest::SelectedCameraStub>(container);
    kv::ProviderContainer::setRoot(&container);
    stub->select(camera);
  }
  // The window goes first, while the container is still the root, so that widgets are destroyed
  // with their providers in place. The short pump delivers what their destruction left queued;
  // only then is the root cleared. The stub and the container follow as members, in reverse order
  // of declaration.
  ~Stack() {
    window.reset();
    kvtest::pump(5);
    kv::ProviderContainer::setRoot(nullptr);
  }
  kv::ProviderContainer container;
  std::unique_ptr<kvtest::SelectedCameraStub> stub;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

// Delivery is synchronous: sendEvent returns once the widget has handled the event, which is why
// the event can live on the stack and why timing this call times the handling. `buttons` is the
// state after the event, so a move passes the left button as held and a release passes none.
void send(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

struct DragFigures {
  std::vector<double> eventUs;  // synchronous handling of each move
  double busyMs = 0;            // everything the thread delivered while the drag ran
};

// Presses at `from`, moves one pixel per event to `to` at 120 events/s, releases; the replies are
// delivered between the moves.
DragFigures drag(QWidget* widget, int fromX, int toX, int y) {
  auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
  DragFigures figures;
  app->busy = std::chrono::nanoseconds{0};
  app->measuring = true;
  send(widget, QEvent::MouseButtonPress, QPointF(fromX, y), Qt::LeftButton);
  QElapsedTimer clock;
  clock.start();
  const double periodMs = 1000.0 / kEventsPerSecond;
  int index = 0;
  for (int x = fromX + 1; x <= toX; ++x, ++index) {
    // Move number `index` is due at index * 8.33 ms after the press, so the first goes out at once
    // and number 12 at 100 ms. Due times count from the start, not from the previous move: after a
    // slow one, the next follow without waiting until the schedule is met again, and no pixel is
    // skipped.
    while (clock.nsecsElapsed() / 1e6 < index * periodMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      // Sleeping between the polls keeps the wait from spinning; it lies outside notify(), so it
      // doesn't enter busy.
      QThread::usleep(200);
    }
    const auto start = std::chrono::steady_clock::now();
    send(widget, QEvent::MouseMove, QPointF(x, y), Qt::LeftButton);
    figures.eventUs.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  send(widget, QEvent::MouseButtonRelease, QPointF(toX, y), Qt::NoButton);
  // Replies to the last moves arrive after the release. Measuring stays on while they are
  // delivered, and the writes they belong to are finished before the caller reads the simulator's
  // log.
  kvtest::pump(200);
  app->measuring = false;
  figures.busyMs = std::chrono::duration<double, std::milli>(app->busy).count();
  return figures;
}

void report(benchmark::State& state, const DragFigures& figures, bool ordered, bool simHoldsLast) {
  std::vector<double> sorted = figures.eventUs;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (double us : sorted) sum += us;
  const double events = static_cast<double>(sorted.size());
  state.counters["events"] = events;
  state.counters["ui_us_per_event_mean"] = events ? sum / events : 0;
  // The index is rounded down: with 200 events, 0.99 * 199 = 197.01 picks sorted[197], the third
  // largest. Without events the counters are 0 instead of a division by zero.
  state.counters["ui_us_per_event_p99"] = events ? sorted[static_cast<size_t>(0.99 * (events - 1))] : 0;
  state.counters["ui_us_per_event_with_replies"] = events ? figures.busyMs * 1000 / events : 0;
  state.counters["writes_in_order"] = ordered ? 1 : 0;
  state.counters["sim_holds_last"] = simHoldsLast ? 1 : 0;
}

// Files the handle under its path in the map that Stack later passes to the property use cases, so
// the slider's writes and the benchmark's own read-back reach the same camera. A failed
// initialisation returns handle id 0, which the callers test for with <= 0.
kv::KyCameraHandle openCamera(int index, std::shared_ptr<kvbench::MappedCameraHandles>& handles,
                              const std::string& path) {
  auto handle = kvtest::run(kv::KoviraSDKService::initializeCameraDevice(index));
  if (!handle.isSuccess()) return kv::KyCameraHandle{0};
  kvtest::run(kv::KoviraSDKService::openCamera(*handle.data()));
  handles->handles[path] = *handle.data();
  return *handle.data();
}

void BM_PropertySliderDrag(benchmark::State& state) {
  kvtest::SimControl::instance().reset("");
  auto handles = std::make_shared<kvbench::MappedCameraHandles>();
  const kv::KyCameraHandle handle = openCamera(2, handles, kPlainCamera);
  if (handle.handleId <= 0) return state.SkipWithError("camera did not initialise");
  const kv::CameraEntity camera(kv::CameraFields{.deviceName = "HD USB Camera",
                                                 .devicePath = kPlainCamera,
                                                 .isInitialized = true,
                                                 .isOpen = true,
                                                 .controlMode = kv::ControlMode::uvc});
  for (auto _ : state) {
    Stack stack(camera, handles);
    auto* slider = kv::UnifiedPropertySlider::uvc(camera, kv::UvcPropertyType::brightness, true, stack.window.get());
    stack.window->resize(500, 120);
    stack.window->show();
    if (!kvtest::waitUntil([&] { return slider->isRowShown(); })) return state.SkipWithError("no slider row");
    auto holder = stack.container.read(kv::propertyProvider(kv::uvcKey(camera, kv::UvcPropertyType::brightness)));
    // Starting from 0 puts the slider at the low end, so the sweep to the right passes through
    // rising values. The pump lets this change reach the slider before recording begins; otherwise
    // it would count as a value of the drag.
    kvtest::run(holder->updateValue(0));
    kvtest::pump(20);
    std::vector<int> passed;
    QObject::connect(slider->slider(), &QSlider::valueChanged, [&](int value) { passed.push_back(value); });
    kvtest::SimControl::instance().clearCallLog();
    QSlider* control = slider->slider();
    // The drag keeps 8 pixels away from both ends of the control and runs along its middle.
    const DragFigures figures = drag(control, 8, control->width() - 8, control->height() / 2);
    std::vector<int> written;
    // Argument 2 of each logged call is the value written.
    for (const auto& args : kvtest::SimControl::instance().callsOf("setUVCImageProcessing"))
      written.push_back(args.at(2).get<int>());
    const auto held = kvtest::run(kv::KoviraSDKService::getUvcProperty(handle, kv::KyUvcImageProperties::brightness));
    // A reply without a "value" gives -1, which lies outside the camera's 0..255 and so cannot
    // match.
    const bool simHoldsLast = !passed.empty() && held.isSuccess() && held.data()->value("value", -1) == passed.back();
    // Comparing whole vectors checks count and order together: passed {1, 2, 3} against written
    // {1, 3} or {1, 3, 2} fails. Two empty vectors would be equal, so a drag that changed nothing
    // is ruled out separately.
    report(state, figures, written == passed && !passed.empty(), simHoldsLast);
    // Can be lower than the number of events, as valueChanged is silent when neighbouring pixels
    // map to the same value.
    state.counters["values_passed"] = static_cast<double>(passed.size());
  }
  kvtest::run(kv::KoviraSDKService::closeCamera(handle));
}

void BM_ExposureRangeSliderDrag(benchmark::State& state) {
  kvtest::SimControl::instance().reset("");
  auto handles = std::make_shared<kvbench::MappedCameraHandles>();
  const kv::KyCameraHandle handle = openCamera(0, handles, kIspCamera);
  if (handle.handleId <= 0) return state.SkipWithError("camera did not initialise");
  const kv::CameraEntity camera(kv::CameraFields{.deviceName = "Kovira KV-0821-C12-M",
                                                 .devicePath = kIspCamera,
                                                 .isInitialized = true,
                                                 .isOpen = true,
                                                 .controlMode = kv::ControlMode::isp});
  for (auto _ : state) {
    Stack stack(camera, handles);
    // The window is the parent and deletes the slider when Stack resets it.
    auto* slider = new kv::IspExposureRangeSlider(camera, stack.window.get());
    stack.window->resize(600, 140);
    // The window has no layout, so the child must be given its size directly.
    slider->resize(600, 140);
    stack.window->show();
    if (!kvtest::waitUntil([&] { return slider->isRowShown(); })) return state.SkipWithError("no slider row");
    kv::RangeSlider* control = slider->rangeSlider();
    std::vector<std::pair<int, int>> passed;
    QObject::connect(control, &kv::RangeSlider::valuesChanged, [&](double start, double end) {
      passed.emplace_back(static_cast<int>(std::lround(start)), static_cast<int>(std::lround(end)));
    });
    kvtest::SimControl::instance().clearCallLog();
    // The lower thumb from the range's start across to just below the upper thumb.
    const int fromX = static_cast<int>(std::lround(control->positionOf(control->start())));
    // One pixel short of the upper thumb, so the two never meet and the lower one stays the one
    // being dragged.
    const int toX = static_cast<int>(std::lround(control->positionOf(control->end()))) - 1;
    const DragFigures figures = drag(control, fromX, toX, kv::RangeSlider::kHeight / 2);
    std::vector<std::pair<int, int>> written;
    std::vector<kv::json> writes = kvtest::SimControl::instance().callsOf("setISPImageProcessing");
    bool pairs = writes.size() % 2 == 0;
    // Calls are read two at a time, property 7 first and 8 second: (7, 100), (8, 5000) becomes the
    // pair {100, 5000}. An odd number of calls fails before the loop, and a pair in the wrong
    // order ends it.
    for (size_t i = 0; pairs && i + 1 < writes.size(); i += 2) {
      pairs = writes[i].at(1) == 7 && writes[i + 1].at(1) == 8;
      written.emplace_back(writes[i].at(2).get<int>(), writes[i + 1].at(2).get<int>());
    }
    // The drag reports both values on every move; each move that changed them is two writes.
    const auto lower =
        kvtest::run(kv::KoviraSDKService::getIspProperty(handle, kv::KyIspImageProperties::exposureMinTime));
    // Only the lower limit is read back, since the drag moves the lower thumb.
    const bool simHoldsLast =
        !written.empty() && lower.isSuccess() && lower.data()->value("value", -1) == written.back().first;
    // The number of pairs is bounded by the moves reported rather than equal to it, because a move
    // that left both values as they were writes nothing.
    report(state, figures, pairs && !written.empty() && written.size() <= passed.size(), simHoldsLast);
    state.counters["moves_reported"] = static_cast<double>(passed.size());
    state.counters["write_pairs"] = static_cast<double>(written.size());
  }
  kvtest::run(kv::KoviraSDKService::closeCamera(handle));
}

// A single iteration is one complete drag. The benchmark's own time includes building the window
// and the final pump, so the counters carry the result.
BENCHMARK(BM_PropertySliderDrag)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExposureRangeSliderDrag)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The platform is chosen when the application object is constructed, so this must come first. A
  // value set by the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::_Exit(0);
}
