#pragma once

// What the main preview reads of the neighbouring features: the selected camera, the snapshot
// and recording outcome, the property refresh, the format-change flags and the tool buttons.
// Each source is a provider of its own so that the preview can be shown (and tested) with any
// of them replaced.

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/state/async_value.h"
#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"

class QWidget;

namespace kv {

using PreviewCameraValue = AsyncValue<std::optional<CameraEntity>>;

// The camera the preview shows: the selected camera (loading, data with or without a camera,
// or an error).
class PreviewCameraNotifier : public StateNotifier<PreviewCameraValue> {
  Q_OBJECT
 public:
  PreviewCameraNotifier() : StateNotifier(PreviewCameraValue::data(std::nullopt)) {}
  void set(PreviewCameraValue value) { setState(std::move(value)); }
  // The camera of a data value; none while loading or failed.
  std::optional<CameraEntity> camera() const;
};

// The outcome of the last snapshot and of the recording, as the preview reports them.
struct PreviewMediaStatus {
  // Present while the snapshot state holds data.
  struct Capture {
    std::optional<std::string> lastCapturedImagePath;
    std::optional<std::string> error;
    bool operator==(const Capture&) const = default;
  };
  // Present while the recording state holds data.
  struct Recording {
    bool isRecording = false;
    std::optional<std::string> lastRecordedVideoPath{};
    std::optional<std::string> lastError{};
    bool operator==(const Recording&) const = default;
  };
  std::optional<Capture> capture;
  std::optional<Recording> recording;
  bool operator==(const PreviewMediaStatus&) const = default;
};

class PreviewMediaStatusNotifier : public StateNotifier<PreviewMediaStatus> {
  Q_OBJECT
 public:
  PreviewMediaStatusNotifier() : StateNotifier(PreviewMediaStatus{}) {}
  void set(PreviewMediaStatus status) { setState(std::move(status)); }
  bool isRecording() const { return state().recording && state().recording->isRecording; }
};

// The operations of other features that the preview calls.
struct PreviewActions {
  // CameraPropertyRefreshUtils: both may raise.
  std::function<QCoro::Task<>(ProviderContainer& container, CameraEntity camera)> reapplyIspPropertiesBeforeStreaming;
  std::function<QCoro::Task<>(ProviderContainer& container, CameraEntity camera, std::string tag)>
      refreshPropertiesAfterStreaming;
  // The format state holder's flags.
  std::function<bool(const std::string& devicePath)> hasFormatChangedWhileNotStreaming;
  std::function<void(const std::string& devicePath)> resetFormatChangeFlag;
  // VideoRecordingNotifier.stopRecording, not awaited.
  std::function<void()> stopRecording;
  // The snapshot and record buttons of the Tools tab, in one row.
  std::function<QWidget*(QWidget* parent)> createToolButtons;
  // Shows each snapshot and recording outcome once on `page`; absent: the capture snack bars.
  std::function<void(QWidget* page)> showCaptureOutcomes;
};

extern const NotifierProvider<PreviewCameraNotifier> previewCameraProvider;
extern const NotifierProvider<PreviewMediaStatusNotifier> previewMediaStatusProvider;
extern const Provider<std::shared_ptr<const PreviewActions>> previewActionsProvider;

}  // namespace kv
