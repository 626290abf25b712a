/*
 * Connects the preview to its neighbours in both directions. State flows in: each source's changes
 * are copied into a notifier of the preview's own, which is filled with the current state first,
 * so that its first reader doesn't have to wait for a change. Calls flow out through a table of
 * functions that look up their targets in the root container at the time of the call.
 */
#include "features/camera_preview/presentation/providers/preview_sources.h"

#include "core/platform/async.h"
#include "features/camera_management/presentation/providers/camera_format_provider.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/capture_tools/presentation/providers/image_capture_provider.h"
#include "features/capture_tools/presentation/providers/video_recording_provider.h"
#include "features/property_controls/presentation/utils/camera_property_refresh_utils.h"

namespace kv {

std::optional<CameraEntity> PreviewCameraNotifier::camera() const {
  if (!state().hasData()) return std::nullopt;
  return state().value();
}

namespace {

// Mirrors `source`'s state into `target` for as long as the provider lives.
template <class Source, class Target, class Map>
void mirror(Ref& ref, std::shared_ptr<Source> source, const std::shared_ptr<Target>& target, Map map) {
  // The listener holds the target weakly, so a subscription on a long-lived source doesn't keep
  // the preview's notifier alive. The dispose callback owns the source, so the listener can still
  // be removed at the end.
  std::weak_ptr<Target> weak = target;
  const int id = source->listen([weak, map](const auto&, const auto&) {
    if (auto t = weak.lock()) t->set(map());
  });
  ref.onDispose([source, id] { source->removeListener(id); });
}

// A part stays absent while its source is loading or failed, which differs from a present part
// with empty fields.
PreviewMediaStatus mediaStatusOf(const ImageCaptureAsyncState& capture, const VideoRecordingAsyncState& recording) {
  PreviewMediaStatus status;
  if (capture.hasData()) {
    status.capture = PreviewMediaStatus::Capture{capture.value().lastCapturedImagePath, capture.value().error};
  }
  if (recording.hasData()) {
    const auto& r = recording.value();
    status.recording = PreviewMediaStatus::Recording{r.isRecording(), r.lastRecordedVideoPath, r.lastError};
  }
  return status;
}

}  // namespace

const NotifierProvider<PreviewCameraNotifier> previewCameraProvider("previewCameraProvider", [](Ref& ref) {
  auto target = std::make_shared<PreviewCameraNotifier>();
  auto source = ref.read(selectedCameraProvider);
  target->set(source->state());
  // The listener is stored in the source itself; a strong pointer captured there would make the
  // source own itself.
  std::weak_ptr<SelectedCameraNotifierCompat> weakSource = source;
  mirror(ref, source, target, [weakSource] {
    auto s = weakSource.lock();
    return s ? s->state() : PreviewCameraValue::data(std::nullopt);
  });
  return target;
});

const NotifierProvider<PreviewMediaStatusNotifier> previewMediaStatusProvider(
    "previewMediaStatusProvider", [](Ref& ref) {
      auto target = std::make_shared<PreviewMediaStatusNotifier>();
      auto capture = ref.read(imageCaptureProvider);
      auto recording = ref.read(videoRecordingProvider);
      std::weak_ptr<ImageCaptureNotifier> weakCapture = capture;
      std::weak_ptr<VideoRecordingNotifier> weakRecording = recording;
      // Both sources share this function, so a change in either one rebuilds the whole status from
      // the two current states. If either source is gone the result is an empty status.
      auto current = [weakCapture, weakRecording] {
        auto c = weakCapture.lock();
        auto r = weakRecording.lock();
        if (!c || !r) return PreviewMediaStatus{};
        return mediaStatusOf(c->state(), r->state());
      };
      target->set(current());
      mirror(ref, capture, target, current);
      mirror(ref, recording, target, current);
      return target;
    });

// The functions for tool buttons and capture outcomes are left unset here, which makes the preview
// section use its own buttons and the capture snack bars.
const Provider<std::shared_ptr<const PreviewActions>> previewActionsProvider("previewActionsProvider", [](Ref&) {
  auto actions = std::make_shared<PreviewActions>();
  actions->reapplyIspPropertiesBeforeStreaming = [](ProviderContainer& container, CameraEntity camera) {
    return CameraPropertyRefreshUtils::reapplyIspPropertiesBeforeStreaming(container, std::move(camera));
  };
  actions->refreshPropertiesAfterStreaming = [](ProviderContainer& container, CameraEntity camera, std::string tag) {
    return CameraPropertyRefreshUtils::refreshPropertiesAfterStreaming(container, std::move(camera), std::move(tag));
  };
  actions->hasFormatChangedWhileNotStreaming = [](const std::string& devicePath) {
    return ProviderContainer::root().read(cameraFormatProvider)->hasFormatChangedWhileNotStreaming(devicePath);
  };
  actions->resetFormatChangeFlag = [](const std::string& devicePath) {
    ProviderContainer::root().read(cameraFormatProvider)->resetFormatChangeFlag(devicePath);
  };
  actions->stopRecording = [] { spawn(ProviderContainer::root().read(videoRecordingProvider)->stopRecording()); };
  return std::shared_ptr<const PreviewActions>(std::move(actions));
});

}  // namespace kv
