#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/errors/failures.h"
#include "core/platform/async.h"
#include "core/platform/state/async_value.h"
#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/capture_tools/domain/entities/recorder_failure.h"
#include "features/capture_tools/domain/entities/recording_frame_counts.h"
#include "features/capture_tools/domain/entities/video_recording_entity.h"
#include "features/capture_tools/domain/utils/media_file_names.h"

class QTimer;

namespace kv {

class ManageMediaDirectoryUseCase;
class StartVideoRecordingUseCase;
class StopVideoRecordingUseCase;
class GetVideoRecordingStatusUseCase;

// The fields a copy of VideoRecordingState may replace; an absent member keeps the old value.
struct VideoRecordingChanges {
  std::optional<VideoRecordingEntity> recording = std::nullopt;
  std::optional<bool> starting = std::nullopt;
  std::optional<std::string> currentDirectory = std::nullopt;
  std::optional<std::string> lastRecordedVideoPath = std::nullopt;
};

// The parts around the recording holder; empty members get the real ones.
struct VideoRecordingEnvironment {
  using StreamCall = std::function<QCoro::Task<Result<Unit>>(std::string devicePath)>;
  // Tell the camera's worker to start or stop feeding the recorder (default: the stream manager).
  StreamCall startFeeding;
  StreamCall stopFeeding;
  // The wait between stopping the frames and closing the file (default: kv::delay).
  std::function<QCoro::Task<>(int ms)> delay;
  MediaClock clock;
  int clockIntervalMs = 1000;
};

// The recording as the user sees it.
struct VideoRecordingState {
  VideoRecordingEntity recording;
  std::string currentDirectory;
  std::optional<std::string> lastError;
  std::optional<std::string> lastRecordedVideoPath;
  // From the click until the recorder has the recording (or refused it): shown as recording.
  bool starting = false;
  // The frames of the video last stopped, when the recorder told them.
  std::optional<RecordingFrameCounts> lastRecordingFrames;

  using Changes = VideoRecordingChanges;
  // `lastError` replaces the error; leaving it out clears it.
  VideoRecordingState copyWith(const Changes& changes = Changes(),
                               std::optional<std::string> lastError = std::nullopt) const;
  // "00:00:00" while starting, else the recording's.
  std::string formattedDuration() const;
  bool isRecording() const { return recording.isRecording(); }
  bool isStarting() const { return starting; }

  bool operator==(const VideoRecordingState&) const = default;
};

using VideoRecordingAsyncState = AsyncValue<VideoRecordingState>;

// Runs a recording of the selected camera: names the file, opens it on the recorder, tells the
// camera's worker to feed frames and counts the time; stops in the reverse order. A recording
// that the recorder ends by itself (a frame could not be written) ends here too, with its cause
// as the error and the frames written before as the saved video. Every new outcome is also
// signalled once; a saved video that lacks frames the encoder could not keep up with is
// signalled once more, with the counts.
class VideoRecordingNotifier : public StateNotifier<VideoRecordingAsyncState> {
  Q_OBJECT
 public:
  using CameraReader = std::function<std::optional<CameraEntity>()>;
  using Environment = VideoRecordingEnvironment;

  static constexpr int kFramesDrainMs = 100;

  VideoRecordingNotifier(std::shared_ptr<StartVideoRecordingUseCase> startUseCase,
                         std::shared_ptr<StopVideoRecordingUseCase> stopUseCase,
                         std::shared_ptr<GetVideoRecordingStatusUseCase> statusUseCase,
                         std::shared_ptr<ManageMediaDirectoryUseCase> mediaDirectory, CameraReader selectedCamera,
                         Environment environment = Environment());
  ~VideoRecordingNotifier() override;

  // Ignored without data, while recording or while a start runs. The state says at once that
  // the recording starts; the elapsed time counts from then.
  QCoro::Task<> startRecording();
  // Ignored without data or when nothing records.
  QCoro::Task<> stopRecording();
  // Stops a running recording as the record button does (the video is saved) and waits for a
  // stop under way; a start under way is waited for first. For callers that must not change the
  // stream while recording.
  QCoro::Task<> stopRecordingIfRunning();
  // Follows the stored media folder.
  QCoro::Task<> syncDirectoryWithCapture();
  // Cancels the clock.
  void dispose();

  bool isClockRunning() const;
  // One tick of the clock: the duration of a running recording is brought up to date.
  void onClockTick();

 Q_SIGNALS:
  // A recording was stopped and its file closed.
  void videoSaved(const QString& path);
  // Right after videoSaved: the video lacks `dropped` of the `received` frames, left out because
  // the encoder could not keep up.
  void framesDropped(qint64 dropped, qint64 received);
  // A start or stop was refused or failed.
  void recordingFailed(const QString& error);

 private:
  QCoro::Task<> start();
  // The recorder ended the recording: the outcome of a start or stop under way, else shown now.
  void onRecorderFailure(RecorderFailure failure);
  void endWithRecorderFailure(const VideoRecordingState& before, const RecorderFailure& failure);
  QCoro::Task<> stopFeedingAfterFailure(std::string devicePath);
  VideoRecordingEntity::Duration elapsed(const VideoRecordingEntity& recording) const;
  void startClock();
  void stopClock();
  void publish(VideoRecordingState next);
  void publishError(VideoRecordingState next);

  std::shared_ptr<StartVideoRecordingUseCase> start_;
  std::shared_ptr<StopVideoRecordingUseCase> stop_;
  std::shared_ptr<GetVideoRecordingStatusUseCase> status_;
  std::shared_ptr<ManageMediaDirectoryUseCase> mediaDirectory_;
  CameraReader selectedCamera_;
  Environment environment_;
  QTimer* clock_ = nullptr;
  std::optional<Completer<void>> starting_;  // completed when the start under way has ended
  std::optional<Completer<void>> stopping_;
  std::optional<RecorderFailure> recorderFailure_;  // arrived while a start or stop was under way
};

// The service locator's instances.
extern const Provider<std::shared_ptr<StartVideoRecordingUseCase>> startVideoRecordingUseCaseProvider;
extern const Provider<std::shared_ptr<StopVideoRecordingUseCase>> stopVideoRecordingUseCaseProvider;
extern const Provider<std::shared_ptr<GetVideoRecordingStatusUseCase>> getVideoRecordingStatusUseCaseProvider;
// The recording feature's own entry for the media folder use case (not overridden at the root).
extern const Provider<std::shared_ptr<ManageMediaDirectoryUseCase>> recordingManageMediaDirectoryUseCaseProvider;

// The recording state of the application, reading the camera of CaptureCameraSource::current().
extern const NotifierProvider<VideoRecordingNotifier> videoRecordingProvider;

// Stops the application's recording if one runs (saving the video as the record button does)
// and waits until no stop is under way. For a format change of the selected camera.
QCoro::Task<> stopVideoRecordingIfRunning(ProviderContainer& container);

// The same at exit: success when no recording runs any longer (the video is saved), else the
// failure that kept it running.
QCoro::Task<Result<Unit>> stopVideoRecordingForExit(ProviderContainer& container);

}  // namespace kv
