#pragma once

#include <QLabel>
#include <QWidget>
#include <memory>

#include "core/platform/state/provider.h"
#include "features/capture_tools/presentation/providers/video_recording_provider.h"

namespace kv {

class ActionButton;
class InteractiveButton;
struct CaptureCameraSource;

// "REC <elapsed time>" in red while a recording starts or runs; empty otherwise.
class RecordingTimer : public QLabel {
  Q_OBJECT
 public:
  explicit RecordingTimer(QWidget* parent = nullptr);
  void setRecordingState(const VideoRecordingAsyncState& state);
};

// The record button of the Tools tab: an hourglass while the recording state is loading, else a
// toggle (selected while recording, selected and disabled from the click until the recording
// runs, disabled unless the selected camera streams), followed by the elapsed time while
// recording, whose place is kept while it is hidden.
class RecordingButton : public QWidget {
  Q_OBJECT
 public:
  explicit RecordingButton(QWidget* parent = nullptr);
  ~RecordingButton() override;

  ActionButton* hourglass() const { return hourglass_; }
  InteractiveButton* toggle() const { return toggle_; }
  RecordingTimer* timer() const { return timer_; }
  bool isCameraReady() const;
  // The width kept after the toggle for the elapsed time (gap included).
  int timeSpaceWidth() const;

 private:
  void refresh();
  void onToggled(bool selected);

  std::shared_ptr<CaptureCameraSource> source_;
  std::shared_ptr<VideoRecordingNotifier> notifier_;
  ProviderSubscription recordingSubscription_;
  std::shared_ptr<void> cameraWatch_;
  std::shared_ptr<void> streamWatch_;
  ActionButton* hourglass_ = nullptr;
  InteractiveButton* toggle_ = nullptr;
  QWidget* gap_ = nullptr;
  RecordingTimer* timer_ = nullptr;
};

}  // namespace kv
