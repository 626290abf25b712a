#pragma once

// Typed access to the simulated camera SDK's test control (kvsim_*) and its frame symbols,
// resolved from the same loaded libkovirasdk_plugin.so that serves the "kovirasdk" channel.

#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/channel/method_reply.h"
#include "kvsim_control.h"

namespace kvtest {

using kv::json;

class SimControl {
 public:
  // Every function resolved; throws std::runtime_error when the library or a symbol is missing.
  static SimControl& instance();

  // Replaces the camera set (empty text = the default set); throws on an invalid set.
  void reset(const std::string& cameraSetJson = "");
  void reset(const char* cameraSetJson) { reset(std::string(cameraSetJson ? cameraSetJson : "")); }
  void reset(const json& cameraSet) { reset(cameraSet.dump()); }
  int cameraCount();

  bool unplug(const std::string& devicePath);
  bool plug(const std::string& devicePath);

  // Channel faults for the next `times` calls of `method` (-1 = until cleared).
  void failOperation(const std::string& method, int status, int times = -1);
  // Only for the calls that address the camera at `devicePath`.
  void failOperationFor(const std::string& method, const std::string& devicePath, int status, int times = -1);
  void errorOperation(const std::string& method, const std::string& code, const std::string& message, int times = -1);
  void answerNull(const std::string& method, int times = -1);
  void answerNotImplemented(const std::string& method, int times = -1);
  void neverAnswer(const std::string& method, int times = -1);
  void answerLate(const std::string& method, int delayMs, int times = -1);
  void clearFaults();

  // Frame faults (KvsimFrameFault) for a camera ("" = every camera).
  void setFrameFault(const std::string& devicePath, int kind, int value, int times = -1);
  void setUnpaced(bool unpaced);
  // The simulator's clock of frame pacing and frame-call time-outs: held, it moves only when
  // advanced (a reset lets it run again).
  void holdClock(bool hold);
  void advanceClock(int milliseconds);
  void setOption(const std::string& name, int value);

  json callLog();
  // The argument values of the logged calls of one method, in order.
  std::vector<json> callsOf(const std::string& method);
  void clearCallLog();

  json cameraState(const std::string& devicePath);
  json globalState() { return cameraState(""); }
  int handleOf(const std::string& devicePath);

  int outstandingBuffers();
  int outstandingFds();
  int badReleases();

 private:
  SimControl();
  struct Api;
  Api* api_;
};

// The four frame symbols of the camera SDK library.
struct SimFrameApi {
  using GetImage = uint8_t* (*)(int32_t handleId, int32_t* size, int32_t timeoutMs, int32_t format, int32_t width,
                                int32_t height);
  using FreeImage = void (*)(uint8_t* buffer);
  using GetDma = int32_t (*)(int32_t handleId, int32_t* fd, int32_t* status, int32_t timeoutMs);
  using ReleaseFd = int32_t (*)(int32_t handleId, int32_t fd);

  GetImage getImageFromCamera = nullptr;
  FreeImage freeImageBuffer = nullptr;
  GetDma getImageDMAFromCamera = nullptr;
  ReleaseFd releaseImageFd = nullptr;

  // Resolved once; throws std::runtime_error when a symbol is missing.
  static const SimFrameApi& get();
};

// Resets the simulator to a camera set on construction and to the default set on destruction.
class SimSession {
 public:
  explicit SimSession(const std::string& cameraSetJson = "") { SimControl::instance().reset(cameraSetJson); }
  ~SimSession() { SimControl::instance().reset(); }
  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;
};

}  // namespace kvtest
