// The test-control interface (kvsim_*) and the channel entry points of the simulated SDK.

#include "kvsim_control.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kv_bounded_json.h"
#include "kv_channel_server.h"
#include "sim_camera_set_file.h"
#include "sim_channel.h"
#include "sim_model.h"

namespace kv::sim {

namespace {

int writeText(const std::string& text, char* out, int capacity) {
  if (out && capacity > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return static_cast<int>(text.size());
}

int resetWith(const std::string& text) {
  std::vector<CameraConfig> configs;
  auto& model = Model::instance();
  if (text.empty()) {
    configs = model.startupSet();
  } else {
    std::string error;
    json set = kvnative::parseBoundedJson(text, &error);
    std::optional<std::vector<CameraConfig>> parsed;
    if (error.empty()) parsed = parseCameraSet(set, &error);
    if (!parsed) {
      std::fprintf(stderr, "kvsim_reset: camera set refused: %s\n", error.c_str());
      return -1;
    }
    configs = std::move(*parsed);
  }
  std::lock_guard lock(model.mutex);
  model.resetLocked(std::move(configs));
  return 0;
}

int setFault(const char* method, ChannelFault fault) {
  if (!method || !replyTypeOf(method, nullptr)) return -1;
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  if (fault.remaining == 0) {
    model.faults.erase(method);
  } else {
    model.faults[method] = std::move(fault);
  }
  return 0;
}

json propertiesOf(const Camera& camera, bool isIsp) {
  json list = json::object();
  const size_t count = isIsp ? kIspCount : kUvcCount;
  for (size_t id = 0; id < count; ++id) {
    const auto& limits = isIsp ? camera.config.isp[id] : camera.config.uvc[id];
    if (!limits.supported) continue;
    const auto& state = isIsp ? camera.isp[id] : camera.uvc[id];
    json entry = {{"value", state.value}};
    if (!isIsp) entry["flag"] = state.autoMode ? 1 : 0;
    list[isIsp ? kIspNames[id] : kUvcNames[id]] = entry;
  }
  return list;
}

json formatJson(const FormatEntry& f) {
  return {{"mediatypeIdx", f.mediatypeIdx},
          {"width", f.width},
          {"height", f.height},
          {"framerate", f.framerate},
          {"format", f.format}};
}

json cameraJson(const Camera& c) {
  return {{"path", c.config.path},
          {"name", c.config.name},
          {"interface", c.config.interfaceType},
          {"plugged", c.plugged},
          {"programMode", c.programMode},
          {"handle", c.handle},
          {"initialized", c.handle > 0},
          {"open", c.open},
          {"streaming", c.streaming},
          {"formatIndex", c.selectedFormat},
          {"streamFormat", c.streaming ? formatJson(c.stream) : json()},
          {"framesServed", c.framesServed},
          {"ospFlag", c.ospFlag},
          {"storedProfile", c.storedProfile},
          {"loadedProfile", c.loadedProfile},
          {"firmware", {{"ravn", c.ravnVersion}, {"sensor", c.sensorVersion}, {"usb", c.usbVersion}}},
          {"sensorCleaned", c.sensorCleaned},
          {"uvc", propertiesOf(c, false)},
          {"isp", propertiesOf(c, true)}};
}

}  // namespace

}  // namespace kv::sim

using namespace kv::sim;

namespace {
struct Init {
  Init() {
    sdkServer();
    Model::instance();
  }
} init;
}  // namespace

KV_EXPORT_CHANNEL_ENTRY_POINTS()

KV_EXPORT int kvsim_reset(const char* camera_set_json) { return resetWith(camera_set_json ? camera_set_json : ""); }

KV_EXPORT int kvsim_load_config_file(const char* path) {
  std::string text;
  std::string error;
  if (!readCameraSetFile(path, &text, &error)) {
    std::fprintf(stderr, "kvsim_load_config_file: %s: %s\n", path ? path : "(null)", error.c_str());
    return -1;
  }
  return text.empty() ? -1 : resetWith(text);
}

KV_EXPORT int kvsim_camera_count(void) {
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  return static_cast<int>(model.cameras.size());
}

KV_EXPORT int kvsim_unplug(const char* device_path) {
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  auto camera = device_path ? model.cameraAt(device_path) : nullptr;
  if (!camera) return -1;
  camera->plugged = false;
  model.dropHandle(*camera, "disconnected (unplugged)");
  return 0;
}

KV_EXPORT int kvsim_plug(const char* device_path) {
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  auto camera = device_path ? model.cameraAt(device_path) : nullptr;
  if (!camera) return -1;
  camera->plugged = true;
  camera->programMode = false;
  model.changed.notify_all();
  return 0;
}

KV_EXPORT int kvsim_fail_operation(const char* method, int status, int times) {
  ChannelFault f;
  f.kind = ChannelFault::Kind::status;
  f.status = status;
  f.remaining = times;
  return setFault(method, f);
}

KV_EXPORT int kvsim_fail_operation_for(const char* method, const char* device_path, int status, int times) {
  if (!method || !device_path || !replyTypeOf(method, nullptr)) return -1;
  ChannelFault f;
  f.kind = ChannelFault::Kind::status;
  f.status = status;
  f.remaining = times;
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  if (times == 0) {
    model.cameraFaults.erase({method, device_path});
  } else {
    model.cameraFaults[{method, device_path}] = f;
  }
  return 0;
}

KV_EXPORT int kvsim_error_operation(const char* method, const char* code, const char* message, int times) {
  ChannelFault f;
  f.kind = ChannelFault::Kind::error;
  f.code = code ? code : "SIMULATED_ERROR";
  f.message = message ? message : "";
  f.remaining = times;
  return setFault(method, f);
}

KV_EXPORT int kvsim_answer_null(const char* method, int times) {
  ChannelFault f;
  f.kind = ChannelFault::Kind::null;
  f.remaining = times;
  return setFault(method, f);
}

KV_EXPORT int kvsim_answer_not_implemented(const char* method, int times) {
  ChannelFault f;
  f.kind = ChannelFault::Kind::notImplemented;
  f.remaining = times;
  return setFault(method, f);
}

KV_EXPORT int kvsim_never_answer(const char* method, int times) {
  ChannelFault f;
  f.kind = ChannelFault::Kind::never;
  f.remaining = times;
  return setFault(method, f);
}

KV_EXPORT int kvsim_answer_late(const char* method, int delay_ms, int times) {
  if (delay_ms < 0) return -1;
  ChannelFault f;
  f.kind = ChannelFault::Kind::late;
  f.delayMs = delay_ms;
  f.remaining = times;
  return setFault(method, f);
}

KV_EXPORT void kvsim_clear_faults(void) {
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  model.faults.clear();
  model.cameraFaults.clear();
  model.globalFrameFault = {};
  for (auto& camera : model.cameras) camera->frameFault = {};
}

KV_EXPORT int kvsim_set_frame_fault(const char* device_path, int kind, int value, int times) {
  if (kind < KVSIM_FRAME_CODE || kind > KVSIM_FRAME_DMA_CALL_STATUS) return -1;
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  FrameFault* target = &model.globalFrameFault;
  if (device_path && *device_path) {
    auto camera = model.cameraAt(device_path);
    if (!camera) return -1;
    target = &camera->frameFault;
  }
  *target = {kind, value, times};
  return 0;
}

KV_EXPORT void kvsim_set_unpaced(int unpaced) {
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  model.unpaced = unpaced != 0;
  model.changed.notify_all();
}

KV_EXPORT void kvsim_hold_clock(int hold) {
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  model.holdClock(hold != 0);
}

KV_EXPORT void kvsim_advance_clock(int milliseconds) {
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  model.advanceClock(std::chrono::milliseconds(std::max(0, milliseconds)));
}

KV_EXPORT int kvsim_set_option(const char* name, int value) {
  if (!name) return -1;
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  const std::string option = name;
  if (option == "upgradeStepMs" && value >= 0) {
    model.upgradeStepMs = value;
  } else if (option == "upgradeSteps" && value >= 1) {
    model.upgradeSteps = value;
  } else if (option == "upgradeFailAt" && value >= -1 && value <= 100) {
    model.upgradeFailAt = value;
  } else {
    return -1;
  }
  return 0;
}

KV_EXPORT int kvsim_call_log(char* out, int capacity) {
  auto& model = Model::instance();
  std::string text;
  {
    std::lock_guard lock(model.mutex);
    json log = json::array();
    for (const auto& entry : model.callLog) log.push_back(entry);
    text = log.dump();
  }
  return writeText(text, out, capacity);
}

KV_EXPORT void kvsim_clear_call_log(void) {
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  model.callLog.clear();
}

KV_EXPORT int kvsim_camera_state(const char* device_path, char* out, int capacity) {
  auto& model = Model::instance();
  std::string text;
  {
    std::lock_guard lock(model.mutex);
    if (!device_path || !*device_path) {
      json paths = json::array();
      json discovery = json::array();
      for (const auto& camera : model.cameras) paths.push_back(camera->config.path);
      for (const auto& camera : model.discoverable())
        discovery.push_back(camera->config.name + " (" + camera->config.path + ")");
      text = json{{"cameras", paths},
                  {"discovery", discovery},
                  {"activeRoutes", model.activeRoutes.empty() ? json() : json(model.activeRoutes)},
                  {"unpaced", model.unpaced},
                  {"outstandingBuffers", model.buffers.size()},
                  {"keptBuffers", model.frameMemory.size() - model.buffers.size()},
                  {"outstandingFds", model.fds.size()},
                  {"badReleases", model.badReleases},
                  {"waitingFrameCalls", model.waitingFrameCalls}}
                 .dump();
    } else {
      auto camera = model.cameraAt(device_path);
      if (!camera) return -1;
      text = cameraJson(*camera).dump();
    }
  }
  return writeText(text, out, capacity);
}

KV_EXPORT int kvsim_handle_of(const char* device_path) {
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  auto camera = device_path ? model.cameraAt(device_path) : nullptr;
  return camera && camera->handle > 0 ? static_cast<int>(camera->handle) : -1;
}

KV_EXPORT int kvsim_outstanding_buffers(void) {
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  return static_cast<int>(model.buffers.size());
}

KV_EXPORT int kvsim_outstanding_fds(void) {
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  return static_cast<int>(model.fds.size());
}

KV_EXPORT int kvsim_bad_releases(void) {
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  return model.badReleases;
}
