#pragma once

// The one camera model of the simulated SDK, shared by the channel, the frame symbols and the
// test control. Every field is guarded by Model::mutex; `changed` wakes waiting frame calls.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sim_config.h"
#include "sim_frames.h"

namespace kv::sim {

using Clock = std::chrono::steady_clock;

struct FrameFault {
  int kind = 0;
  int value = 0;
  int remaining = 0;  // -1: until cleared
};

struct Camera {
  CameraConfig config;
  bool retired = false;  // replaced by a reset
  bool plugged = true;
  bool programMode = false;  // FX3 boot loader: off the discovery list until upgraded
  int64_t handle = -1;
  bool open = false;
  int selectedFormat = 0;

  bool streaming = false;
  FormatEntry stream;
  uint64_t generation = 0;  // changes whenever a waiting frame call must give up
  Clock::time_point streamStart;
  int64_t lastFrame = -1;
  uint64_t framesServed = 0;

  UvcStates uvc{};
  IspStates isp{};
  uint64_t liveReads = 0;

  int ospFlag = 0;
  std::string storedProfile;
  std::string loadedProfile;
  std::string ravnVersion, sensorVersion, usbVersion;
  bool sensorCleaned = false;
  bool sensorUpgrading = false;
  bool fx3Upgrading = false;

  std::map<int64_t, int64_t> ap1302;
  std::map<std::pair<int64_t, int64_t>, int64_t> sensorRegisters;
  std::map<int64_t, std::map<int64_t, uint8_t>> i2cDevices;  // slave address -> byte registers

  FrameFault frameFault;

  explicit Camera(CameraConfig c);
  int maxFps() const;
  FrameLook look() const;
};

struct ChannelFault {
  enum class Kind { status, error, null, notImplemented, never, late } kind = Kind::status;
  int status = 0;
  std::string code;
  std::string message;
  int delayMs = 0;
  int remaining = -1;
};

class Model {
 public:
  static Model& instance();

  std::mutex mutex;
  std::condition_variable changed;

  std::vector<std::shared_ptr<Camera>> cameras;
  std::map<int64_t, std::string> deadHandles;  // handle -> why it is gone
  int64_t nextHandle = 1;
  bool unpaced = false;
  int upgradeStepMs = 40;
  int upgradeSteps = 11;
  int upgradeFailAt = -1;
  std::map<std::string, ChannelFault> faults;
  // By method and device path: faults of one camera's calls.
  std::map<std::pair<std::string, std::string>, ChannelFault> cameraFaults;
  FrameFault globalFrameFault;
  std::deque<json> callLog;
  std::string activeRoutes;

  // Byte frames the application holds (from getImageFromCamera until freeImageBuffer).
  std::unordered_set<void*> buffers;
  // The memory of every byte frame still held by the application or by another library
  // (kv_frame_buffer_retain); freed when neither holds it any more.
  struct FrameMemory {
    size_t size = 0;
    int otherHolders = 0;
  };
  std::unordered_map<const void*, FrameMemory> frameMemory;
  std::map<int, int64_t> fds;  // descriptor -> handle it was given out for
  int badReleases = 0;

  // The rest expect the caller to hold `mutex`.
  void resetLocked(std::vector<CameraConfig> configs);
  std::vector<CameraConfig> startupSet();
  // The camera of a handle; `status` is kOk, kInvalidHandle or kNoDevice (and `why` says why).
  std::shared_ptr<Camera> cameraOf(int64_t handle, int* status, std::string* why);
  std::shared_ptr<Camera> cameraAt(const std::string& path);
  std::vector<std::shared_ptr<Camera>> discoverable();
  // Ends the stream and wakes its waiting frame calls.
  void stopStream(Camera& camera);
  // The camera loses its handle (unplugged, re-enumerated, released).
  void dropHandle(Camera& camera, const std::string& why);
  void logCall(const std::string& method, const json& args);
  // Takes one use of a frame fault for the camera whose kind is in `kindMask` (bit per kind);
  // false when none applies.
  bool takeFrameFault(Camera* camera, int kindMask, FrameFault* fault);
  // A fault of the camera that `args` addresses (a handle first) wins over one of every camera.
  bool takeChannelFault(const std::string& method, const json& args, ChannelFault* fault);

  // The simulator's time: the real clock, unless the test control holds or moves it.
  Clock::time_point now() const { return clockHeld_ ? heldAt_ : Clock::now() + clockOffset_; }
  void holdClock(bool hold);
  void advanceClock(Clock::duration by);
  // Waits on `changed` until `wake()` holds, the clock is held, let go or moved, or now() reaches
  // `until`; the caller looks again at what it waits for.
  template <class Wake>
  void waitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point until, Wake wake) {
    const uint64_t moves = clockMoves_;
    auto woken = [&] { return wake() || clockMoves_ != moves; };
    if (clockHeld_) {
      changed.wait(lock, woken);
    } else {
      changed.wait_until(lock, until - clockOffset_, woken);
    }
  }
  int waitingFrameCalls = 0;

 private:
  Model();
  bool clockHeld_ = false;
  Clock::time_point heldAt_;
  Clock::duration clockOffset_{};
  uint64_t clockMoves_ = 0;
};

}  // namespace kv::sim
