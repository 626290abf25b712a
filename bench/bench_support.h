#pragma once

// What the benchmarks share: a set of simulated cameras opened through the SDK, camera handles
// kept in a map, the process's CPU time and resident size, and the real property use cases over
// the simulator in a container.

#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/state/provider.h"
#include "features/property_controls/data/datasources/property_remote_data_sources.h"
#include "features/property_controls/data/repositories/property_repositories.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "support/event_loop.h"
#include "support/sim_control.h"

namespace kvbench {

// The device path of the benchmark's camera `i`.
inline std::string cameraPath(int i) { return "/dev/video" + std::to_string(2 * i); }
inline std::string cameraName(const std::string& prefix, int i) { return prefix + std::to_string(i + 1); }

// A camera set of `count` USB maker cameras named `namePrefix` 1, 2, ..., each with one YUY2 format.
inline std::string cameraSet(int count, const std::string& namePrefix, int width, int height, int framerate = 30) {
  kv::json cameras = kv::json::array();
  for (int i = 0; i < count; ++i) {
    cameras.push_back(
        {{"name", cameraName(namePrefix, i)},
         {"path", cameraPath(i)},
         {"interface", "USB"},
         {"maker", true},
         {"formats",
          kv::json::array({{{"format", 1}, {"width", width}, {"height", height}, {"framerate", framerate}}})}});
  }
  return kv::json{{"cameras", cameras}}.dump();
}

// Gives the simulator `cameraSetJson`, then initialises and opens its first `count` cameras;
// none when one does not initialise.
inline std::optional<std::map<std::string, kv::KyCameraHandle>> openCameras(const std::string& cameraSetJson,
                                                                            int count) {
  kvtest::SimControl::instance().reset(cameraSetJson);
  std::map<std::string, kv::KyCameraHandle> handles;
  for (int i = 0; i < count; ++i) {
    auto handle = kvtest::run(kv::KoviraSDKService::initializeCameraDevice(i));
    if (!handle.isSuccess()) return std::nullopt;
    kvtest::run(kv::KoviraSDKService::openCamera(*handle.data()));
    handles[cameraPath(i)] = *handle.data();
  }
  return handles;
}

// Frames served so far by the first `count` cameras together.
inline int64_t framesServedByAll(int count) {
  int64_t frames = 0;
  for (int i = 0; i < count; ++i)
    frames += kvtest::SimControl::instance().cameraState(cameraPath(i)).value("framesServed", int64_t{0});
  return frames;
}

// Runs the event loop in short turns until `window` reaches `untilMs`.
inline void processEventsUntil(const QElapsedTimer& window, qint64 untilMs) {
  while (window.elapsed() < untilMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  }
}

// The streaming figures of one measurement: frames served, the UI thread's longest stall (the
// longest gap between two turns of a `tickMs` timer, less the tick) and CPU time per frame.
inline void reportStreamFigures(benchmark::State& state, int64_t frames, double elapsedSeconds, double cpuSeconds,
                                qint64 longestGapMs, int tickMs) {
  state.counters["frames_per_s_all"] = static_cast<double>(frames) / elapsedSeconds;
  state.counters["longest_ui_stall_ms"] = static_cast<double>(std::max<qint64>(0, longestGapMs - tickMs));
  state.counters["cpu_ms_per_frame"] = frames ? cpuSeconds * 1000.0 / static_cast<double>(frames) : 0.0;
  state.counters["cpu_cores_busy"] = cpuSeconds / elapsedSeconds;
}

inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline double residentMb() {
  QFile statm("/proc/self/statm");
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const auto fields = statm.readAll().split(' ');
  if (fields.size() < 2) return 0;
  return fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Handles of the cameras the benchmark opened, by device path.
class MappedCameraHandles : public kv::CameraHandleService {
 public:
  std::optional<kv::KyCameraHandle> getCameraHandle(const std::string& devicePath) override {
    auto it = handles.find(devicePath);
    if (it == handles.end()) return std::nullopt;
    return it->second;
  }
  bool validateHandle(const kv::KyCameraHandle& handle) override { return handle.handleId > 0; }
  void debugCameraHandles() override {}
  std::map<std::string, kv::KyCameraHandle> handles;
};

// Installs the real UVC and ISP property use cases over the simulator in `container`.
inline void overridePropertyUseCases(kv::ProviderContainer& container, std::shared_ptr<MappedCameraHandles> handles) {
  auto uvcRepo =
      std::make_shared<kv::UvcPropertyRepositoryImpl>(std::make_shared<kv::UvcPropertyRemoteDataSourceImpl>(), handles);
  auto ispRepo =
      std::make_shared<kv::IspPropertyRepositoryImpl>(std::make_shared<kv::IspPropertyRemoteDataSourceImpl>(), handles);
  auto uvc = std::make_shared<kv::UvcPropertyUseCases>(std::make_shared<kv::GetUvcPropertyUseCase>(uvcRepo),
                                                       std::make_shared<kv::SetUvcPropertyUseCase>(uvcRepo),
                                                       std::make_shared<kv::GetUvcPropertyRangeUseCase>(uvcRepo),
                                                       std::make_shared<kv::ResetUvcPropertyUseCase>(uvcRepo));
  auto isp = std::make_shared<kv::IspPropertyUseCases>(std::make_shared<kv::GetIspPropertyUseCase>(ispRepo),
                                                       std::make_shared<kv::SetIspPropertyUseCase>(ispRepo),
                                                       std::make_shared<kv::GetIspPropertyRangeUseCase>(ispRepo),
                                                       std::make_shared<kv::ResetIspPropertyUseCase>(ispRepo));
  container.overrideProvider(kv::uvcPropertyUseCasesProvider, [uvc](kv::Ref&) { return uvc; });
  container.overrideProvider(kv::ispPropertyUseCasesProvider, [isp](kv::Ref&) { return isp; });
}

}  // namespace kvbench
