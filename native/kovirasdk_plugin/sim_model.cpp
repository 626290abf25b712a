/*
 * Keeps the state of the simulated cameras: which camera a handle means, how its settings alter
 * the picture, which injected fault applies and what time it is. One shared Model holds it all,
 * and its mutex must be held while that state is read or changed. Cameras live in shared_ptrs, so
 * a call that still waits on one can outlast a reset; the raised generation and the `changed`
 * signal tell it to give up. Lost handles are remembered with a reason, from which cameraOf
 * derives the error status.
 */
#include "sim_model.h"

#include <cstdio>
#include <cstdlib>

#include "kv_bounded_json.h"
#include "sim_camera_set_file.h"

namespace kv::sim {

namespace {

constexpr size_t kCallLogLimit = 5000;

// The sensor's chip id: the four digits of the model number in the name, else 0.
int64_t chipIdOf(const std::string& name) {
  // Writing the bound as i + 4 avoids the unsigned wrap-around that size() - 4 would have for
  // names under four characters. The leftmost match wins.
  for (size_t i = 0; i + 4 <= name.size(); ++i) {
    if (name.compare(i, 4, "0821") == 0) return 0x0821;
    if (name.compare(i, 4, "0822") == 0) return 0x0822;
    if (name.compare(i, 4, "0234") == 0) return 0x0234;
  }
  return 0x0100;
}

}  // namespace

Camera::Camera(CameraConfig c) : config(std::move(c)) {
  // The control states are filled first because the factory profile below is built from them. The
  // versions and ospFlag are copied so that they can change while config keeps the starting
  // values.
  uvc = defaultUvcStates(config);
  isp = defaultIspStates(config);
  ospFlag = config.ospFlag;
  ravnVersion = config.ravnVersion;
  sensorVersion = config.sensorVersion;
  usbVersion = config.usbVersion;
  storedProfile = config.profile;
  if (storedProfile.empty() && config.maker && ospFlag == 2 && !config.formats.empty()) {
    storedProfile = makeProfileText(config, uvc, isp, config.formats.front(), maxFps(), "Factory Default");
  }
  if (config.maker) {
    if (config.hasIsp) {
      ap1302[0x0000] = 0x0265;  // chip version
      ap1302[0x0002] = 0x0102;  // revision
    }
    sensorRegisters[{0, 0x3000}] = chipIdOf(config.name);
    i2cDevices[0x3C] = {};
    // The id is split into two byte registers, high byte first: 0x0821 becomes 0x08 and 0x21.
    i2cDevices[0x10] = {{0x00, static_cast<uint8_t>(chipIdOf(config.name) >> 8)},
                        {0x01, static_cast<uint8_t>(chipIdOf(config.name) & 0xFF)}};
    auto& eeprom = i2cDevices[0x50];
    // One character per register, starting at 0 and cut after 64.
    for (size_t i = 0; i < config.name.size() && i < 64; ++i) eeprom[static_cast<int64_t>(i)] = config.name[i];
    i2cDevices[0x48] = {{0x00, 0x19}, {0x01, 0x80}};  // 25.5 degrees
  }
}

// Gives 0 for a camera without formats.
int Camera::maxFps() const {
  int best = 0;
  for (const auto& f : config.formats) best = std::max(best, f.framerate);
  return best;
}

FrameLook Camera::look() const {
  FrameLook l;
  if (config.hasIsp) {
    const auto& limits = config.isp[isp::brightness];
    if (limits.supported && limits.max > limits.min) {
      // Scales the distance from the default to a share of the whole range: with limits -64..64
      // and default 0, a value of 32 gives 32 * 100 / 128 = 25. The max > min test above rules out
      // a division by zero.
      l.yOffset = (isp[isp::brightness].value - limits.def) * 100 / (limits.max - limits.min);
    }
    const int effect = config.isp[isp::specialEffectMode].supported ? isp[isp::specialEffectMode].value : 0;
    l.grayscale = effect == 1 || effect == 2;
    l.negative = effect == 3;
  } else {
    const auto& limits = config.uvc[uvc::brightness];
    if (limits.supported && limits.max > limits.min) {
      l.yOffset = (uvc[uvc::brightness].value - limits.def) * 100 / (limits.max - limits.min);
    }
    const auto& sat = config.uvc[uvc::saturation];
    // Without an ISP there is no effect mode, so saturation at its minimum stands for a grey
    // picture.
    l.grayscale = sat.supported && uvc[uvc::saturation].value == sat.min;
  }
  return l;
}

Model& Model::instance() {
  static Model* model = new Model();  // never destroyed: detached threads may still use it at exit
  return *model;
}

Model::Model() {
  // resetLocked and startupSet expect the mutex to be held, even here.
  std::lock_guard lock(mutex);
  resetLocked(startupSet());
}

std::vector<CameraConfig> Model::startupSet() {
  const char* path = std::getenv("KOVIRA_SIM_CONFIG");
  if (!path || !*path) return defaultCameraSet();
  std::string text;
  std::string error;
  // The same error string goes through reading, parsing and checking, so the message below can
  // report whichever step failed. A bad file never stops the start; the default cameras take over.
  if (readCameraSetFile(path, &text, &error)) {
    json set = kvnative::parseBoundedJson(text, &error);
    if (!set.is_discarded()) {
      if (auto cameras = parseCameraSet(set, &error)) return *cameras;
    }
  }
  std::fprintf(stderr, "kovirasdk simulator: KOVIRA_SIM_CONFIG %s ignored (%s); using the default cameras\n", path,
               error.c_str());
  return defaultCameraSet();
}

void Model::resetLocked(std::vector<CameraConfig> configs) {
  // The old cameras are marked before the list lets go of them, since other threads may still hold
  // a pointer and look at these flags. Their handles go into deadHandles so that later calls get a
  // reason.
  for (auto& camera : cameras) {
    if (camera->handle > 0) deadHandles[camera->handle] = "invalidated by a reset of the camera set";
    camera->handle = -1;
    camera->retired = true;
    camera->plugged = false;
    camera->open = false;
    stopStream(*camera);
  }
  cameras.clear();
  for (auto& config : configs) {
    auto camera = std::make_shared<Camera>(std::move(config));
    camera->plugged = camera->config.plugged;
    cameras.push_back(std::move(camera));
  }
  unpaced = false;
  upgradeStepMs = 40;
  upgradeSteps = 11;
  upgradeFailAt = -1;
  faults.clear();
  globalFrameFault = {};
  callLog.clear();
  activeRoutes.clear();
  badReleases = 0;
  holdClock(false);
  changed.notify_all();
}

void Model::holdClock(bool hold) {
  if (hold == clockHeld_) return;
  if (hold) {
    // now() has to be read before clockHeld_ is set, because afterwards it would return the old
    // heldAt_.
    heldAt_ = now();
  } else {
    // Time goes on from where it was held, without a jump: held at 10 s and let go when the real
    // clock shows 25 s, the offset becomes -15 s.
    clockOffset_ = heldAt_ - Clock::now();
  }
  clockHeld_ = hold;
  ++clockMoves_;
  changed.notify_all();
}

void Model::advanceClock(Clock::duration by) {
  if (clockHeld_) {
    heldAt_ += by;
  } else {
    clockOffset_ += by;
  }
  // Wakes waitUntil even if its condition is still false, because its deadline was worked out with
  // the old offset.
  ++clockMoves_;
  changed.notify_all();
}

// Searches live cameras first, then the lost handles. The test for handle > 0 matters because
// cameras without a handle all carry -1. `status` must not be null, `why` may be.
std::shared_ptr<Camera> Model::cameraOf(int64_t handle, int* status, std::string* why) {
  if (handle > 0) {
    for (auto& camera : cameras) {
      if (camera->handle == handle) {
        *status = kOk;
        return camera;
      }
    }
  }
  if (auto it = deadHandles.find(handle); it != deadHandles.end()) {
    // The wording of the stored reason decides the status, so texts given to dropHandle must keep
    // these words for a device that went away. The text from resetLocked has neither and yields
    // kInvalidHandle.
    const bool gone =
        it->second.find("disconnected") != std::string::npos || it->second.find("re-enumerated") != std::string::npos;
    *status = gone ? kNoDevice : kInvalidHandle;
    if (why) *why = "camera handle " + std::to_string(handle) + " " + it->second;
  } else {
    *status = kInvalidHandle;
    if (why) *why = "unknown camera handle " + std::to_string(handle);
  }
  return nullptr;
}

std::shared_ptr<Camera> Model::cameraAt(const std::string& path) {
  for (auto& camera : cameras) {
    if (camera->config.path == path) return camera;
  }
  return nullptr;
}

std::vector<std::shared_ptr<Camera>> Model::discoverable() {
  std::vector<std::shared_ptr<Camera>> list;
  for (auto& camera : cameras) {
    if (camera->plugged && !camera->programMode && !camera->retired) list.push_back(camera);
  }
  return list;
}

void Model::stopStream(Camera& camera) {
  camera.streaming = false;
  // A waiting call that remembers the old number can tell that its stream ended, even if a new one
  // has started since.
  ++camera.generation;
  changed.notify_all();
}

void Model::dropHandle(Camera& camera, const std::string& why) {
  // The handle must be recorded before the next line overwrites it.
  if (camera.handle > 0) deadHandles[camera.handle] = why;
  camera.handle = -1;
  camera.open = false;
  stopStream(camera);
}

void Model::logCall(const std::string& method, const json& args) {
  callLog.push_back({{"method", method}, {"args", args}});
  while (callLog.size() > kCallLogLimit) callLog.pop_front();
}

namespace {
// A count of 0 means no fault, and a negative one never runs out. The mask has one bit per kind,
// so kind 2 needs bit value 4. The copy in `out` shows the count before this use.
bool take(FrameFault& fault, int kindMask, FrameFault* out) {
  if (fault.remaining == 0 || !(kindMask & (1 << fault.kind))) return false;
  *out = fault;
  if (fault.remaining > 0) --fault.remaining;
  return true;
}
}  // namespace

bool Model::takeFrameFault(Camera* camera, int kindMask, FrameFault* fault) {
  if (camera && take(camera->frameFault, kindMask, fault)) return true;
  return take(globalFrameFault, kindMask, fault);
}

bool Model::takeChannelFault(const std::string& method, const json& args, ChannelFault* fault) {
  if (!cameraFaults.empty()) {
    // Accepts both an argument list that starts with the handle and a bare handle.
    const json& first = args.is_array() && !args.empty() ? args[0] : args;
    if (first.is_number_integer()) {
      const int64_t handle = first.get<int64_t>();
      for (auto& camera : cameras) {
        if (camera->retired || camera->handle != handle || handle <= 0) continue;
        auto own = cameraFaults.find({method, camera->config.path});
        // Leaves the loop, not the method, so the fault set for every camera still gets its chance
        // below.
        if (own == cameraFaults.end()) break;
        *fault = own->second;
        // The fault is copied out first because erase destroys the entry. A count of 1 is used up
        // here, while -1 stays until cleared.
        if (own->second.remaining > 0 && --own->second.remaining == 0) cameraFaults.erase(own);
        return true;
      }
    }
  }
  auto it = faults.find(method);
  if (it == faults.end()) return false;
  *fault = it->second;
  if (it->second.remaining > 0 && --it->second.remaining == 0) faults.erase(it);
  return true;
}

}  // namespace kv::sim
