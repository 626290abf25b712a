#pragma once

// The user-interface face of the stream manager: a streaming flag per device path and the frame
// rate per device path.

#include <qcoro/qcorotask.h>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

class CameraStreamManager;

using StreamingFlags = std::map<std::string, bool>;
using FpsByDevicePath = std::map<std::string, double>;

// Frame rate per device path; a path is present only while its rate is positive.
class CameraFpsNotifier : public StateNotifier<FpsByDevicePath> {
  Q_OBJECT
 public:
  CameraFpsNotifier() : StateNotifier(FpsByDevicePath{}) {}
  void updateFps(const std::string& devicePath, double fps);
  void removeFps(const std::string& devicePath);
};

// Streaming flag per device path (absent = not streaming). Registers itself with the stream
// manager for frame rates and for streams that end without being asked to.
class CameraStreamNotifier : public StateNotifier<StreamingFlags> {
  Q_OBJECT
 public:
  // `manager` nullptr: the process-wide stream manager.
  explicit CameraStreamNotifier(std::shared_ptr<CameraFpsNotifier> fpsNotifier, CameraStreamManager* manager = nullptr);

  // Starts the camera's selected format; raises kv::Exception when there is none or the start
  // failed (the flag stays false and onError has had the start's code). Stream errors later set
  // the flag to false and reach onError.
  QCoro::Task<> startStreaming(CameraEntity camera, std::function<void(int)> onError);
  // Stops the path's stream when one runs; the flag becomes false in every case. The texture
  // stays with the view that created it.
  QCoro::Task<> stopStreaming(std::string devicePath);
  // A camera that has gone: its worker is ended without SDK calls and the path leaves both maps.
  void handleCameraDisconnection(const std::string& devicePath);
  // Sets the flag to what the manager says.
  void syncState(const std::string& devicePath);
  // An error of a stream that was restarted without this holder (a format change): the flag
  // becomes false and the error callback of the path's last start here gets the code.
  void reportStreamError(const std::string& devicePath, int code);
  // The manager's answer, read live.
  bool isStreaming(const std::string& devicePath) const;

  // The manager's frame-rate report: positive rates are kept, anything else removes the path.
  void onFpsUpdate(const std::string& devicePath, double fps);

 private:
  CameraStreamManager& manager() const;
  void setFlag(const std::string& devicePath, bool streaming);
  void onStreamEnded(const std::string& devicePath);

  std::shared_ptr<CameraFpsNotifier> fpsNotifier_;
  CameraStreamManager* manager_;
  std::map<std::string, std::function<void(int)>> errorCallbacks_;
};

extern const NotifierProvider<CameraFpsNotifier> cameraFpsProvider;
extern const NotifierProvider<CameraStreamNotifier> cameraStreamProvider;

}  // namespace kv
