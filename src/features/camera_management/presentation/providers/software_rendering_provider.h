#pragma once

// Software rendering: the latest frame copy of every camera id (the texture unique id), as the
// stream manager hands them over while the software-rendering switch is on.

#include <QByteArray>
#include <map>
#include <memory>
#include <optional>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"

namespace kv {

class CameraStreamManager;

struct SoftwareRenderingFrame {
  QByteArray frameData;
  int width = 0;
  int height = 0;
  // The KyImageFormat value of the stream, or 10 for RGBA converted from a DMA descriptor.
  int format = 0;

  // Frames are equal when they hold the same bytes object (no byte comparison).
  bool operator==(const SoftwareRenderingFrame& other) const {
    return frameData.constData() == other.frameData.constData() && frameData.size() == other.frameData.size() &&
           width == other.width && height == other.height && format == other.format;
  }
};

using SoftwareRenderingFrames = std::map<int, SoftwareRenderingFrame>;

// Camera id -> latest frame; entries are replaced, never removed. Registers itself as the
// stream manager's software-frame callback and clears it when it goes.
class SoftwareRenderingFramesNotifier : public StateNotifier<SoftwareRenderingFrames> {
  Q_OBJECT
 public:
  // `manager` nullptr: the process-wide stream manager.
  explicit SoftwareRenderingFramesNotifier(CameraStreamManager* manager = nullptr);
  ~SoftwareRenderingFramesNotifier() override;
  // A holder whose provider's disposal disposes it.
  static std::shared_ptr<SoftwareRenderingFramesNotifier> create(Ref& ref, CameraStreamManager* manager = nullptr);

  // Stores the frame under cameraId and publishes the new map; the frame rate is not kept.
  void _onFrameReceived(int cameraId, QByteArray frameData, int width, int height, int format, double fps);
  // Clears the manager's callback (when it is still this holder's) and disposes the holder.
  void dispose();

 private:
  struct Forwarder;
  CameraStreamManager& manager() const;
  CameraStreamManager* manager_;
  bool registered_ = false;
};

extern const NotifierProvider<SoftwareRenderingFramesNotifier> softwareRenderingFramesProvider;
// The frame of one camera id, or none.
extern const ProviderFamily<Provider<std::optional<SoftwareRenderingFrame>>, int> softwareRenderingFrameProvider;
// Whether the process environment's software-rendering switch is on.
extern const Provider<bool> isSoftwareRenderingProvider;

}  // namespace kv
