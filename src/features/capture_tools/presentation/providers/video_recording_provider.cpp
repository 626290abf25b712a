/*
 * Drives a video recording through its start, its running clock and its end, and publishes each
 * stage as state. Starting opens the recorder's file first and then has the camera stream feed it;
 * stopping goes the other way round, feed first and recorder last. The completers starting_ and
 * stopping_ mark a change under way: others can wait on them, and a recorder failure that arrives
 * meanwhile is parked in recorderFailure_ until that change settles it. The exit path uses this to
 * wait for a start or stop before it looks at the state.
 */
#include "features/capture_tools/presentation/providers/video_recording_provider.h"

#include <QPointer>
#include <QTimer>
#include <utility>

#include "core/app_services/first_frame_gate.h"
#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/capture_tools/domain/usecases/manage_media_directory_usecase.h"
#include "features/capture_tools/domain/usecases/video_recording_usecases.h"
#include "features/capture_tools/presentation/providers/capture_camera_source.h"

namespace kv {

namespace {

constexpr const char* kTag = "VideoRecordingProvider";

LogData recordingPathData(const std::string& devicePath) {
  LogData data = LogData::object();
  data["cameraDevicePath"] = devicePath;
  return data;
}

}  // namespace

// Fields missing from the changes keep their value, so a set path cannot be cleared this way. The
// error is always replaced by what is given; a caller that wants to keep it has to pass the old
// one. lastRecordingFrames is carried over and is set directly by stopRecording().
VideoRecordingState VideoRecordingState::copyWith(const Changes& changes, std::optional<std::string> error) const {
  VideoRecordingState next = *this;
  if (changes.recording) next.recording = *changes.recording;
  if (changes.starting) next.starting = *changes.starting;
  if (changes.currentDirectory) next.currentDirectory = *changes.currentDirectory;
  if (changes.lastRecordedVideoPath) next.lastRecordedVideoPath = changes.lastRecordedVideoPath;
  next.lastError = std::move(error);
  return next;
}

std::string VideoRecordingState::formattedDuration() const {
  // While starting, the recording field still holds the previous recording. After one of 12
  // seconds the display would otherwise show those 12 seconds until the new one runs.
  return starting ? formatRecordingDuration(VideoRecordingEntity::Duration::zero()) : recording.formattedDuration();
}

VideoRecordingNotifier::VideoRecordingNotifier(std::shared_ptr<StartVideoRecordingUseCase> startUseCase,
                                               std::shared_ptr<StopVideoRecordingUseCase> stopUseCase,
                                               std::shared_ptr<GetVideoRecordingStatusUseCase> statusUseCase,
                                               std::shared_ptr<ManageMediaDirectoryUseCase> mediaDirectory,
                                               CameraReader selectedCamera, Environment environment)
    : StateNotifier(VideoRecordingAsyncState::loading()),
      start_(std::move(startUseCase)),
      stop_(std::move(stopUseCase)),
      status_(std::move(statusUseCase)),
      mediaDirectory_(std::move(mediaDirectory)),
      selectedCamera_(std::move(selectedCamera)),
      environment_(std::move(environment)) {
  // Functions left empty in the environment get the real camera stream, delay and clock; those
  // that were given are kept.
  if (!environment_.startFeeding) {
    environment_.startFeeding = [](std::string devicePath) {
      return CameraStreamManager::instance().startVideoRecording(std::move(devicePath));
    };
  }
  if (!environment_.stopFeeding) {
    environment_.stopFeeding = [](std::string devicePath) {
      return CameraStreamManager::instance().stopVideoRecording(std::move(devicePath));
    };
  }
  if (!environment_.delay) environment_.delay = [](int ms) { return kv::delay(ms); };
  if (!environment_.clock) environment_.clock = systemMediaClock();
  clock_ = new QTimer(this);
  clock_->setInterval(environment_.clockIntervalMs);
  connect(clock_, &QTimer::timeout, this, &VideoRecordingNotifier::onClockTick);
  // The callbacks below may run after the notifier is gone, so they hold a guarded pointer instead
  // of this.
  QPointer<VideoRecordingNotifier> self(this);
  if (status_) {
    status_->onRecordingFailed([self](RecorderFailure failure) {
      if (self) self->onRecorderFailure(std::move(failure));
    });
  }
  // Asking the recorder loads its library, which the first frame does not need.
  FirstFrameGate::whenOpen([self]() {
    // Until the gate opens and start() has finished, the state is loading without data, and
    // requests to start or stop a recording return at once.
    if (self) spawn(self->start());
  });
}

VideoRecordingNotifier::~VideoRecordingNotifier() { dispose(); }

void VideoRecordingNotifier::dispose() {
  if (clock_) clock_->stop();
}

bool VideoRecordingNotifier::isClockRunning() const { return clock_ && clock_->isActive(); }

void VideoRecordingNotifier::startClock() {
  clock_->stop();
  clock_->start();
}

void VideoRecordingNotifier::stopClock() { clock_->stop(); }

void VideoRecordingNotifier::onClockTick() {
  if (!state().hasData() || !state().value().isRecording()) return;
  VideoRecordingState::Changes changes;
  changes.recording = state().value().recording.updateDuration(environment_.clock());
  // The old error is passed on, because a tick is no new outcome and would otherwise wipe the
  // message of a failed stop after one interval.
  publish(state().value().copyWith(changes, state().value().lastError));
}

// Counts from the stored start time to now, and gives zero for a recording without one.
VideoRecordingEntity::Duration VideoRecordingNotifier::elapsed(const VideoRecordingEntity& recording) const {
  const auto& startTime = recording.startTime();
  return startTime ? std::chrono::duration_cast<VideoRecordingEntity::Duration>(environment_.clock() - *startTime)
                   : VideoRecordingEntity::Duration::zero();
}

void VideoRecordingNotifier::onRecorderFailure(RecorderFailure failure) {
  devLogWarning("Video recording ended by the recorder: " + failure.message, kTag);
  // During a start the running recording is not published yet, and during a stop the outcome is
  // still open. The failure is therefore parked, and startRecording() or stopRecording() applies
  // it when it gets there.
  if (starting_ || stopping_) {
    recorderFailure_ = std::move(failure);
    return;
  }
  // With no recording shown as running there is nothing to end, and the failure is only logged.
  if (!state().hasData() || !state().value().isRecording()) return;
  endWithRecorderFailure(state().value(), failure);
  // The worker stops feeding by itself once the recorder no longer records; it is told as well.
  const std::optional<CameraEntity> camera = selectedCamera_ ? selectedCamera_() : std::nullopt;
  if (camera) spawn(stopFeedingAfterFailure(camera->devicePath()));
}

// Ends the recording as failed, yet keeps the part that was saved. Listeners get recordingFailed
// first and then, if a file exists, videoSaved. The duration runs up to the moment the failure is
// handled here.
void VideoRecordingNotifier::endWithRecorderFailure(const VideoRecordingState& before, const RecorderFailure& failure) {
  stopClock();
  VideoRecordingState::Changes changes;
  changes.recording = before.recording.stopRecordingWithDuration(elapsed(before.recording));
  if (failure.savedVideoPath) changes.lastRecordedVideoPath = failure.savedVideoPath;
  // This is the last use of before, which may refer to the very state that is replaced here.
  publishError(before.copyWith(changes, failure.message));
  if (failure.savedVideoPath) {
    devLogInfo("Video recording saved up to the failure: " + *failure.savedVideoPath, kTag);
    Q_EMIT videoSaved(QString::fromStdString(*failure.savedVideoPath));
  }
}

QCoro::Task<> VideoRecordingNotifier::stopFeedingAfterFailure(std::string devicePath) {
  // The copied function and the path held by value are all that is needed after the wait, so the
  // coroutine touches no member then and needs no guard. A failure is only logged, as the
  // recording has already ended.
  auto stopFeeding = environment_.stopFeeding;
  Result<Unit> feeding = co_await stopFeeding(std::move(devicePath));
  if (feeding.isLeft()) {
    devLogWarning("Failed to notify camera stream about stopping video recording: " + feeding.leftValue().message(),
                  kTag);
  }
}

void VideoRecordingNotifier::publish(VideoRecordingState next) {
  forceState(VideoRecordingAsyncState::data(std::move(next)));
}

void VideoRecordingNotifier::publishError(VideoRecordingState next) {
  const QString error = QString::fromStdString(next.lastError.value_or(""));
  publish(std::move(next));
  if (!error.isEmpty()) Q_EMIT recordingFailed(error);
}

QCoro::Task<> VideoRecordingNotifier::start() {
  QPointer<VideoRecordingNotifier> self(this);
  auto mediaDirectory = mediaDirectory_;
  auto status = status_;
  try {
    Result<std::string> folder = co_await mediaDirectory->getCurrentDirectory();
    if (!self) co_return;
    // Thrown so that one handler turns a missing folder and an exception into the same error
    // state.
    if (folder.isLeft()) throw Exception(folder.leftValue().message());
    Result<bool> recording = co_await status->call();
    if (!self) co_return;
    // A failed status query counts as not recording, so it does not keep the notifier from
    // becoming usable.
    const bool isRecording = recording.isRight() && recording.rightValue();
    VideoRecordingState initial;
    initial.recording = VideoRecordingEntity(isRecording);
    initial.currentDirectory = folder.rightValue();
    publish(std::move(initial));
    // A recording that was already running when the application asked gets its ticks too.
    if (isRecording) startClock();
  } catch (...) {
    if (self) forceState(VideoRecordingAsyncState::error(errorText(std::current_exception())));
  }
}

QCoro::Task<> VideoRecordingNotifier::startRecording() {
  // During a stop the state still carries the running recording, so a new start is refused then as
  // well.
  if (!state().hasData() || state().value().isRecording() || starting_) co_return;
  const VideoRecordingState atClick = state().value();
  const std::optional<CameraEntity> camera = selectedCamera_ ? selectedCamera_() : std::nullopt;
  if (!camera) {
    publishError(atClick.copyWith({}, std::string("No camera selected")));
    co_return;
  }
  QPointer<VideoRecordingNotifier> self(this);
  auto mediaDirectory = mediaDirectory_;
  auto startUseCase = start_;
  auto stopUseCase = stop_;
  Environment environment = environment_;
  const std::string devicePath = camera->devicePath();
  // Taken before the waits, so the recording counts from the click and not from the moment the
  // file was open.
  const VideoRecordingEntity::TimePoint clickTime = environment.clock();
  // However the start ends, with its outcome published: those who wait for it go on.
  struct StartUnderWay {
    QPointer<VideoRecordingNotifier> notifier;
    Completer<void> done;
    // Runs on each way out, exceptions included. The member is cleared before the waiters are
    // released, so they do not find a start still under way; they are released even if the
    // notifier is gone, or they would wait forever.
    ~StartUnderWay() {
      if (notifier) notifier->starting_.reset();
      done.complete();
    }
  };
  StartUnderWay underWay{self, Completer<void>()};
  starting_ = underWay.done;
  // A start that failed may have left a parked failure behind, which must not end this recording.
  recorderFailure_.reset();
  // Shown at once, while the file is named and opened.
  VideoRecordingState::Changes startingNow;
  startingNow.starting = true;
  publish(atClick.copyWith(startingNow, atClick.lastError));
  // The state as it is now (a folder change may come meanwhile), no longer starting.
  auto current = [&]() {
    // Reads members through this, so it may be called only after the check that the notifier still
    // exists.
    VideoRecordingState now = state().hasData() ? state().value() : atClick;
    now.starting = false;
    return now;
  };
  try {
    // The file goes into the folder shown at the click. A folder change during the start reaches
    // the state, but not this recording.
    Result<std::string> path = co_await mediaDirectory->generateMediaFilePath(atClick.currentDirectory);
    if (!self) co_return;
    if (path.isLeft()) throw Exception(path.leftValue().message());
    const std::string outputPath = path.rightValue();

    Result<Unit> opened = co_await startUseCase->call(*camera, outputPath);
    if (!self) co_return;
    if (opened.isLeft()) {
      // The recorder did not open, so no feed was started and there is nothing to undo.
      publishError(current().copyWith({}, opened.leftValue().message()));
      co_return;
    }
    // The use case checked that the selected format exists.
    const CameraFormatEntity format = camera->selectedFormat().value_or(CameraFormatEntity());
    // Only prepared here. It is published once the camera stream accepts the feed, so the state
    // does not show a recording that gets no frames.
    VideoRecordingEntity running =
        atClick.recording.startRecording(outputPath, format.width(), format.height(), format.framerate(), clickTime);
    devLogInfo("Calling startVideoRecording", kTag, recordingPathData(devicePath));
    // The recorder is open by now, so the first frames already have a file to go to.
    Result<Unit> feeding = co_await environment.startFeeding(devicePath);
    if (!self) co_return;
    if (feeding.isLeft()) {
      const std::string message = feeding.leftValue().message();
      devLogWarning("Failed to notify camera stream about video recording: " + message, kTag);
      // Without frames the open file would stay empty: close it again.
      Result<std::optional<RecordingFrameCounts>> closed = co_await stopUseCase->call();
      if (!self) co_return;
      if (closed.isLeft()) {
        devLogWarning("Failed to close the recording that got no frames: " + closed.leftValue().message(), kTag);
      }
      // The reason why the feed failed is what the user sees; a failure to close the file is only
      // logged.
      publishError(current().copyWith({}, "Failed to start video recording: " + message));
      co_return;
    }
    devLogInfo("Camera stream notified to start sending frame buffers for video recording", kTag);
    VideoRecordingState::Changes changes;
    changes.recording = running.updateDuration(environment.clock());
    publish(current().copyWith(changes));
    startClock();
    devLogInfo("Video recording started: " + outputPath, kTag);
    // Applied only after the running recording is published, because ending it needs its start
    // time and path. No wait follows the check, so a failure cannot slip in before starting_ is
    // cleared.
    if (recorderFailure_) {
      const RecorderFailure failure = *std::exchange(recorderFailure_, std::nullopt);
      endWithRecorderFailure(state().value(), failure);
      spawn(stopFeedingAfterFailure(devicePath));
    }
  } catch (...) {
    if (!self) co_return;
    publishError(current().copyWith({}, "Failed to start video recording: " + errorText(std::current_exception())));
  }
}

QCoro::Task<> VideoRecordingNotifier::stopRecording() {
  if (!state().hasData() || !state().value().isRecording()) co_return;
  const VideoRecordingState before = state().value();
  // A tick during the stop would replace the loading state published below with plain data.
  stopClock();
  // Measured before the waits: with a stop asked for after 12 seconds, the draining and closing
  // that follow do not lengthen the recording.
  const VideoRecordingEntity::Duration duration = elapsed(before.recording);
  Completer<void> stopped;
  // From here on a recorder failure is parked, and stopRecordingIfRunning() waits instead of
  // stopping a second time.
  stopping_ = stopped;
  recorderFailure_.reset();
  // Loading keeps the previous value, so listeners that compare values see no new outcome.
  forceState(VideoRecordingAsyncState::loading(before));

  QPointer<VideoRecordingNotifier> self(this);
  auto stopUseCase = stop_;
  Environment environment = environment_;
  const std::optional<CameraEntity> camera = selectedCamera_ ? selectedCamera_() : std::nullopt;
  std::optional<Result<std::optional<RecordingFrameCounts>>> result;
  std::string exceptionMessage;
  // The notifier is deliberately not checked between these waits: the recorder has to be stopped
  // even if the notifier goes away, and the steps use local copies only.
  try {
    // Without a selected camera there is no stream to tell and nothing to drain, but the recorder
    // is stopped all the same.
    if (camera) {
      const std::string devicePath = camera->devicePath();
      devLogInfo("🛑 PROVIDER: Stopping camera stream for camera " + devicePath, kTag);
      Result<Unit> feeding = co_await environment.stopFeeding(devicePath);
      // A stream that could not be told does not hold up the stop; the recorder still has to close
      // its file.
      if (feeding.isLeft()) {
        devLogWarning("Failed to notify camera stream about stopping video recording: " + feeding.leftValue().message(),
                      kTag);
      } else {
        devLogInfo("Camera stream notified to stop sending frame buffers for video recording", kTag);
      }
      // The pause sits between the end of the feed and the stop of the recorder, so that frames
      // still under way can reach the file.
      co_await environment.delay(kFramesDrainMs);
    }
    devLogInfo("🛑 PROVIDER: Stopping native video recording plugin", kTag);
    result = co_await stopUseCase->call();
  } catch (...) {
    exceptionMessage = errorText(std::current_exception());
  }
  if (!self) {
    // Waiters hold their own copy of the completer and have to be released even though no outcome
    // can be published.
    stopped.complete();
    co_return;
  }
  stopping_.reset();
  if (recorderFailure_) {
    // The recorder ended the recording first: its failure is the outcome, whatever the stop said.
    endWithRecorderFailure(before, *std::exchange(recorderFailure_, std::nullopt));
  } else if (result && result->isRight()) {
    VideoRecordingState::Changes changes;
    changes.recording = before.recording.stopRecordingWithDuration(duration);
    const std::optional<std::string> path = before.recording.outputPath();
    changes.lastRecordedVideoPath = path;
    VideoRecordingState next = before.copyWith(changes);
    const std::optional<RecordingFrameCounts> frames = result->rightValue();
    // Assigned even when empty, so the counts of an earlier recording do not stay beside this one.
    next.lastRecordingFrames = frames;
    publish(next);
    devLogInfo("Video recording stopped: " + path.value_or(""), kTag);
    devLogInfo("Recording duration: " + next.formattedDuration(), kTag);
    const bool dropped = frames && frames->dropped > 0;
    if (dropped) devLogWarning(droppedFramesWarning(*frames), kTag);
    // A recording found running at start-up has no known file.
    if (path) Q_EMIT videoSaved(QString::fromStdString(*path));
    // With 300 frames received and 5 dropped, listeners get videoSaved and then framesDropped(5,
    // 300). Without a known path both signals are left out, and the warning is only logged.
    if (path && dropped) Q_EMIT framesDropped(frames->dropped, frames->received);
  } else {
    const std::string message =
        result ? result->leftValue().message() : "Failed to stop video recording: " + exceptionMessage;
    // The state returns to the running recording with the error added, so the stop can be tried
    // again.
    publishError(before.copyWith({}, message));
    // The start time is unchanged, so the next tick also counts the time that the failed stop
    // took.
    startClock();
  }
  // Comes last, so that those who waited read the published outcome.
  stopped.complete();
}

QCoro::Task<> VideoRecordingNotifier::stopRecordingIfRunning() {
  QPointer<VideoRecordingNotifier> self(this);
  // A start is waited for first, because it may end in a running recording that then has to be
  // stopped.
  if (starting_) {
    // Copied before waiting, since the member is cleared before the completer is released.
    const Completer<void> started = *starting_;
    co_await started;
    if (!self) co_return;
  }
  if (stopping_) {
    const Completer<void> stopped = *stopping_;
    co_await stopped;
    // The other stop is not repeated if it failed; a caller that needs to know looks at the state
    // afterwards.
    co_return;
  }
  if (state().hasData() && state().value().isRecording()) co_await stopRecording();
}

QCoro::Task<> VideoRecordingNotifier::syncDirectoryWithCapture() {
  if (!state().hasData()) co_return;
  QPointer<VideoRecordingNotifier> self(this);
  auto mediaDirectory = mediaDirectory_;
  try {
    Result<std::string> folder = co_await mediaDirectory->getCurrentDirectory();
    if (!self) co_return;
    if (folder.isLeft()) throw Exception(folder.leftValue().message());
    // An unchanged folder publishes nothing, so listeners are not woken and the last error stays.
    if (!state().hasData() || folder.rightValue() == state().value().currentDirectory) co_return;
    VideoRecordingState::Changes changes;
    changes.currentDirectory = folder.rightValue();
    publish(state().value().copyWith(changes));
    devLogInfo("Video recording directory synced to: " + folder.rightValue(), kTag);
  } catch (...) {
    // Only logged: the former folder stays in use and no recordingFailed is sent, since no
    // recording is affected.
    devLogWarning("Failed to sync video recording directory: " + errorText(std::current_exception()), kTag);
  }
}

const Provider<std::shared_ptr<StartVideoRecordingUseCase>> startVideoRecordingUseCaseProvider(
    "startVideoRecordingUseCaseProvider", [](Ref&) { return sl.get<StartVideoRecordingUseCase>(); });
const Provider<std::shared_ptr<StopVideoRecordingUseCase>> stopVideoRecordingUseCaseProvider(
    "stopVideoRecordingUseCaseProvider", [](Ref&) { return sl.get<StopVideoRecordingUseCase>(); });
const Provider<std::shared_ptr<GetVideoRecordingStatusUseCase>> getVideoRecordingStatusUseCaseProvider(
    "getVideoRecordingStatusUseCaseProvider", [](Ref&) { return sl.get<GetVideoRecordingStatusUseCase>(); });
// A provider object separate from the one used for snapshots, though it carries the same name
// text; both take the use case from the service locator.
const Provider<std::shared_ptr<ManageMediaDirectoryUseCase>> recordingManageMediaDirectoryUseCaseProvider(
    "manageMediaDirectoryUseCaseProvider", [](Ref&) { return sl.get<ManageMediaDirectoryUseCase>(); });

const NotifierProvider<VideoRecordingNotifier> videoRecordingProvider("videoRecordingProvider", [](Ref& ref) {
  auto source = CaptureCameraSource::current();
  return std::make_shared<VideoRecordingNotifier>(
      ref.watch(startVideoRecordingUseCaseProvider), ref.watch(stopVideoRecordingUseCaseProvider),
      ref.watch(getVideoRecordingStatusUseCaseProvider), ref.watch(recordingManageMediaDirectoryUseCaseProvider),
      [source] { return source->camera(); });
});

QCoro::Task<> stopVideoRecordingIfRunning(ProviderContainer& container) {
  // Reading the provider would create the notifier, which is pointless when there is nothing to
  // stop.
  if (!container.exists(videoRecordingProvider)) co_return;
  auto notifier = container.read(videoRecordingProvider);
  if (notifier) co_await notifier->stopRecordingIfRunning();
}

// Tells the caller whether the application may close: success if nothing records after the
// attempt, otherwise a failure. A stop that failed leaves its message in lastError, and that text
// becomes the reason given.
QCoro::Task<Result<Unit>> stopVideoRecordingForExit(ProviderContainer& container) {
  if (!container.exists(videoRecordingProvider)) co_return success();
  auto notifier = container.read(videoRecordingProvider);
  if (!notifier) co_return success();
  co_await notifier->stopRecordingIfRunning();
  const auto& state = notifier->state();
  // Judged by the state and not by the wait, which ends in the same way whether the stop worked or
  // not.
  if (!state.hasData() || !state.value().isRecording()) co_return success();
  co_return failure<Unit>(CameraFailure(state.value().lastError.value_or("The recording is still running")));
}

}  // namespace kv
