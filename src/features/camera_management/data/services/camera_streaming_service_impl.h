#pragma once

#include <optional>

#include "features/camera_management/domain/services/camera_streaming_service.h"

namespace kv {

class CameraStreamManager;

// The first position in the camera's format list equal to its selected format (format, size,
// frame rate and media type index), or nothing.
std::optional<int> selectedFormatIndexIn(const CameraEntity& camera);

// The streaming service over the stream manager (the process-wide one unless given).
class CameraStreamingServiceImpl : public CameraStreamingService {
 public:
  explicit CameraStreamingServiceImpl(CameraStreamManager* manager = nullptr) : manager_(manager) {}

  bool isStreaming(const std::string& devicePath) override;
  // "No format selected for camera" without a selected format; the manager's failure when the
  // start failed there (onError has its code then).
  QCoro::Task<Result<Unit>> startStreaming(CameraEntity camera, std::function<void(int)> onError) override;
  QCoro::Task<Result<Unit>> stopStreaming(std::string devicePath) override;

 private:
  CameraStreamManager& manager() const;
  CameraStreamManager* manager_;
};

}  // namespace kv
