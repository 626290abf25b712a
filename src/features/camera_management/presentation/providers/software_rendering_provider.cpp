#include "features/camera_management/presentation/providers/software_rendering_provider.h"

#include <QPointer>

#include "features/camera_management/data/services/camera_stream_isolate.h"
#include "features/camera_management/data/services/camera_stream_manager.h"

namespace kv {

// The manager's callback; it knows its holder so that only that holder clears it.
struct SoftwareRenderingFramesNotifier::Forwarder {
  QPointer<SoftwareRenderingFramesNotifier> holder;
  const SoftwareRenderingFramesNotifier* owner;
  void operator()(int cameraId, QByteArray frameData, int width, int height, int format, double fps) const {
    if (holder) holder->_onFrameReceived(cameraId, std::move(frameData), width, height, format, fps);
  }
};

SoftwareRenderingFramesNotifier::SoftwareRenderingFramesNotifier(CameraStreamManager* manager)
    : StateNotifier(SoftwareRenderingFrames{}), manager_(manager) {
  this->manager().softwareFrameCallback = Forwarder{QPointer<SoftwareRenderingFramesNotifier>(this), this};
  registered_ = true;
}

SoftwareRenderingFramesNotifier::~SoftwareRenderingFramesNotifier() { dispose(); }

std::shared_ptr<SoftwareRenderingFramesNotifier> SoftwareRenderingFramesNotifier::create(Ref& ref,
                                                                                         CameraStreamManager* manager) {
  auto holder = std::make_shared<SoftwareRenderingFramesNotifier>(manager);
  ref.onDispose([weak = std::weak_ptr<SoftwareRenderingFramesNotifier>(holder)] {
    if (auto alive = weak.lock()) alive->dispose();
  });
  return holder;
}

CameraStreamManager& SoftwareRenderingFramesNotifier::manager() const {
  return manager_ ? *manager_ : CameraStreamManager::instance();
}

void SoftwareRenderingFramesNotifier::_onFrameReceived(int cameraId, QByteArray frameData, int width, int height,
                                                       int format, double) {
  SoftwareRenderingFrames next = state();
  next[cameraId] = SoftwareRenderingFrame{std::move(frameData), width, height, format};
  forceState(std::move(next));
}

void SoftwareRenderingFramesNotifier::dispose() {
  if (registered_) {
    registered_ = false;
    auto& callback = manager().softwareFrameCallback;
    if (const auto* forwarder = callback.target<Forwarder>(); forwarder && forwarder->owner == this) callback = nullptr;
  }
  markDisposed();
}

const NotifierProvider<SoftwareRenderingFramesNotifier> softwareRenderingFramesProvider(
    "softwareRenderingFramesProvider", [](Ref& ref) { return SoftwareRenderingFramesNotifier::create(ref); });

const ProviderFamily<Provider<std::optional<SoftwareRenderingFrame>>, int> softwareRenderingFrameProvider(
    "softwareRenderingFrameProvider", [](const int& cameraId) {
      return [cameraId](Ref& ref) -> std::optional<SoftwareRenderingFrame> {
        const auto frames = ref.watch(softwareRenderingFramesProvider);
        auto it = frames->state().find(cameraId);
        if (it == frames->state().end()) return std::nullopt;
        return it->second;
      };
    });

const Provider<bool> isSoftwareRenderingProvider("isSoftwareRenderingProvider",
                                                 [](Ref&) { return softwareRenderingSwitchOn(); });

}  // namespace kv
