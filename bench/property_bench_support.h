#pragma once

// What the property benchmarks share: the simulated SDK library's call log, camera handles kept
// in a map, and the real property use cases over the simulator installed in a container.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_services/camera_handle_service.h"
#include "core/platform/channel/plugin_library.h"
#include "core/platform/state/provider.h"
#include "features/property_controls/data/datasources/property_remote_data_sources.h"
#include "features/property_controls/data/repositories/property_repositories.h"
#include "features/property_controls/presentation/providers/property_providers.h"

namespace kvbench {

// The simulated SDK library's reset and call log, resolved once.
struct SimLibrary {
  int (*reset)(const char*) = nullptr;
  int (*callLog)(char*, int) = nullptr;
  void (*clearCallLog)() = nullptr;
  static SimLibrary& get() {
    static SimLibrary sim = [] {
      constexpr const char* kLibrary = "libkovirasdk_plugin.so";
      SimLibrary s;
      s.reset = kv::PluginLibrary::resolveAs<decltype(s.reset)>(kLibrary, "kvsim_reset");
      s.callLog = kv::PluginLibrary::resolveAs<decltype(s.callLog)>(kLibrary, "kvsim_call_log");
      s.clearCallLog = kv::PluginLibrary::resolveAs<decltype(s.clearCallLog)>(kLibrary, "kvsim_clear_call_log");
      return s;
    }();
    return sim;
  }
  kv::json calls() const {
    const int length = callLog(nullptr, 0);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    callLog(text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return kv::json::parse(text);
  }
  // The argument lists of the logged calls of `method`.
  std::vector<kv::json> callsOf(const std::string& method) const {
    std::vector<kv::json> out;
    for (const auto& call : calls()) {
      if (call.value("method", "") == method) out.push_back(call.contains("args") ? call["args"] : kv::json());
    }
    return out;
  }
};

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
