// Snapshots and a recording of a simulated camera through the real stream manager, worker,
// capture library and recorder.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "capture_test_support.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/managers/texture_manager.h"
#include "core/platform/async.h"
#include "core/platform/channel/method_channel.h"
#include "core/platform/channel/plugin_library.h"
#include "core/platform/preferences/preference_store.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/data/services/camera_streaming_service_impl.h"
#include "features/camera_management/stream_test_support.h"
#include "features/capture_tools/data/datasources/video_recording_remote_data_source.h"
#include "features/capture_tools/data/repositories/video_recording_repository_impl.h"
#include "features/capture_tools/domain/entities/capture_formats.h"
#include "features/capture_tools/domain/usecases/capture_image_usecase.h"
#include "features/capture_tools/domain/usecases/manage_media_directory_usecase.h"
#include "features/capture_tools/domain/usecases/video_recording_usecases.h"
#include "features/capture_tools/presentation/providers/video_recording_provider.h"
#include "image_capture/image_capture.h"
#include "native/ffprobe.h"
#include "support/event_loop.h"
#include "support/recorder_counts.h"
#include "support/sim_control.h"
#include "video_record/video_record.h"

namespace {

using kv::CameraStreamManager;
using kv::KoviraSDKService;
using kv::KyCameraHandle;
using kvtest::SimControl;

constexpr const char* kPath = "/dev/video0";
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// One YUY2 camera at 30 fps of the given size.
std::string cameraSet(int width, int height) {
  kv::json format = {{"format", 1}, {"width", width}, {"height", height}, {"framerate", 30}};
  kv::json camera = {{"name", "Kovira USB"}, {"path", kPath}, {"interface", "USB"}, {"maker", true}};
  camera["formats"] = kv::json::array({format});
  kv::json set;
  set["cameras"] = kv::json::array({camera});
  return set.dump();
}

class CaptureStandInTest : public ::testing::Test {
 protected:
  explicit CaptureStandInTest(int width = kWidth, int height = kHeight)
      : camera(kvtest::testCamera(kPath, width, height, 30)) {}

  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    kv::ChannelRegistry::instance().removeHandler("kovirasdk");
    kv::ChannelRegistry::instance().removeHandler("video_record");
    kv::ChannelRegistry::instance().removeHandler("image_capture");
    const kv::CameraFormatEntity format = camera.formatList().front();
    sim().reset(cameraSet(format.width(), format.height()));
    auto initialized = kvtest::run(KoviraSDKService::initializeCameraDevice(0));
    ASSERT_TRUE(initialized.isSuccess() && initialized.data()->isValid());
    handle = *initialized.data();
    ASSERT_TRUE(kvtest::run(KoviraSDKService::openCamera(handle)).isSuccess());
    ASSERT_TRUE(kvtest::run(textures.getTextureForCamera(kPath, format.width(), format.height())).has_value());
    kv::CameraStreamEnvironment environment;
    environment.cameraHandle = [this](const std::string& path) -> std::optional<KyCameraHandle> {
      if (path != kPath) return std::nullopt;
      return handle;
    };
    environment.uniqueId = [this](const std::string& path) { return textures.getUniqueIdForDevicePath(path); };
    manager = std::make_unique<CameraStreamManager>(std::move(environment));
    streaming = std::make_shared<kv::CameraStreamingServiceImpl>(manager.get());
    auto started = kvtest::run(streaming->startStreaming(camera, [this](int code) { errors.push_back(code); }));
    ASSERT_TRUE(started.isRight()) << started.leftValue().message();
    ASSERT_TRUE(kvtest::waitUntil([&] { return manager->lastFps(kPath).value_or(0) > 0; }));
  }
  void TearDown() override {
    kvtest::run(manager->stopAll());
    manager.reset();
    EXPECT_TRUE(kvtest::waitForWorkerThreads());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(sim().outstandingBuffers(), 0);
    sim().clearFaults();
    sim().reset();
  }
  static SimControl& sim() { return SimControl::instance(); }

  // A notifier over the real recorder that saves into <temp>/videos.
  std::unique_ptr<kv::VideoRecordingNotifier> makeNotifier(kv::VideoRecordingEnvironment environment) {
    auto store = std::make_shared<kv::PreferenceStore>(temp.filePath("prefs.json"));
    const QString media = temp.filePath("videos");
    auto mediaDirectory = std::make_shared<kv::ManageMediaDirectoryUseCase>(
        [store] { return store; }, [media] { return media; }, kv::systemMediaClock());
    auto repository =
        std::make_shared<kv::VideoRecordingRepositoryImpl>(std::make_shared<kv::VideoRecordingRemoteDataSource>());
    return std::make_unique<kv::VideoRecordingNotifier>(
        std::make_shared<kv::StartVideoRecordingUseCase>(repository, streaming),
        std::make_shared<kv::StopVideoRecordingUseCase>(repository),
        std::make_shared<kv::GetVideoRecordingStatusUseCase>(repository), mediaDirectory,
        [this] { return std::optional<kv::CameraEntity>(camera); }, std::move(environment));
  }

  kv::CameraEntity camera;
  QTemporaryDir temp;
  kvtest::ThreadLogCapture log;
  KyCameraHandle handle{};
  kv::TextureManager textures;
  std::unique_ptr<CameraStreamManager> manager;
  std::shared_ptr<kv::CameraStreamingServiceImpl> streaming;
  std::vector<int> errors;
};

TEST_F(CaptureStandInTest, SnapshotInEveryFormatHasTheStreamsSize) {
  kv::CaptureImageUseCase::Environment environment;
  environment.requestCapture = [this](std::string path) { return manager->captureImage(std::move(path)); };
  // Each look waits until the library's folder holds a picture, or for its whole time.
  const std::string library = kvtest::run(kv::ImageCapture::getDownloadDirectory());
  environment.delay = [library](int ms) -> QCoro::Task<> {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms && kv::listCapturedImageFiles(library).empty()) co_await kv::delay(5);
  };
  kv::CaptureImageUseCase capture(streaming, environment);
  const std::string media = temp.filePath("media").toStdString();
  struct Row {
    kv::SavedImageFormat format;
    const char* extension;
  };
  const Row rows[] = {{kv::SavedImageFormat::bmp, "bmp"},
                      {kv::SavedImageFormat::png, "png"},
                      {kv::SavedImageFormat::jpg, "jpg"},
                      {kv::SavedImageFormat::raw, "raw"}};
  for (const Row& row : rows) {
    ASSERT_EQ(kv::ImageCapture::setImageFormatPreference(row.format.index()), 0);
    // A frame call that times out on a busy machine fails that one snapshot; a user takes another.
    auto result = kvtest::run(capture.call(camera, media));
    for (int retry = 0; retry < 5 && result.isLeft(); ++retry) result = kvtest::run(capture.call(camera, media));
    ASSERT_TRUE(result.isRight()) << row.extension << ": " << result.leftValue().message();
    const QString path = QString::fromStdString(result.rightValue());
    EXPECT_TRUE(path.endsWith(QString(".") + row.extension)) << path.toStdString();
    if (row.format == kv::SavedImageFormat::raw) {
      EXPECT_EQ(QFileInfo(path).size(), qint64(kWidth) * kHeight * 2);  // YUY2: two bytes a pixel
    } else {
      QImage image(path);
      ASSERT_FALSE(image.isNull()) << path.toStdString();
      EXPECT_EQ(image.size(), QSize(kWidth, kHeight));
    }
  }
  ASSERT_EQ(kv::ImageCapture::setImageFormatPreference(kv::SavedImageFormat(kv::SavedImageFormat::jpg).index()), 0);
  // Nothing of ours is left in the library's folder.
  const std::string downloads = kvtest::run(kv::ImageCapture::getDownloadDirectory());
  EXPECT_TRUE(kv::listCapturedImageFiles(downloads).empty());
}

TEST_F(CaptureStandInTest, ThreeSecondRecordingGivesAVideoOfTheStreamsSize) {
  ASSERT_EQ(kv::VideoRecord::setVideoEncodingPreference(1), 0);
  // Frames the camera served: the worker feeds every frame it gets while told to record.
  auto served = [] { return sim().cameraState(kPath)["framesServed"].get<int64_t>(); };
  int64_t servedWhenFeeding = 0;
  int64_t servedWhenStopping = 0;
  kv::VideoRecordingEnvironment environment;
  environment.startFeeding = [&](std::string path) -> QCoro::Task<kv::Result<kv::Unit>> {
    auto result = co_await manager->startVideoRecording(std::move(path));
    servedWhenFeeding = served();
    co_return result;
  };
  environment.stopFeeding = [&](std::string path) {
    servedWhenStopping = served();
    return manager->stopVideoRecording(std::move(path));
  };
  auto owned = makeNotifier(environment);
  auto& notifier = *owned;
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier.state().hasData(); }));
  ASSERT_FALSE(notifier.state().value().isRecording());

  const int64_t servedBefore = served();
  kvtest::run(notifier.startRecording());
  ASSERT_TRUE(notifier.state().hasData());
  ASSERT_TRUE(notifier.state().value().isRecording()) << notifier.state().value().lastError.value_or("");
  // Three seconds of frames at 30 fps, however long the machine takes for them.
  ASSERT_TRUE(kvtest::waitUntil([&] { return served() - servedWhenFeeding >= 90; }, 120000));
  kvtest::run(notifier.stopRecording());
  const int64_t servedAfter = served();
  ASSERT_TRUE(notifier.state().hasData());
  const auto& state = notifier.state().value();
  ASSERT_FALSE(state.isRecording()) << state.lastError.value_or("");
  ASSERT_TRUE(state.lastRecordedVideoPath.has_value());
  EXPECT_EQ(QFileInfo(QString::fromStdString(*state.lastRecordedVideoPath)).path(), temp.filePath("videos"));

  auto video = kvtest::probeVideo(*state.lastRecordedVideoPath);
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ(video->container, "avi");
  EXPECT_EQ(video->codec, "h264");
  EXPECT_EQ(video->width, kWidth);
  EXPECT_EQ(video->height, kHeight);
  // The recorder was given every frame served in between, but perhaps the one the worker held when
  // told to feed, and nothing the camera did not serve; the file holds all of them but those the
  // recorder reports dropped because its encoder was behind (that depends on the machine).
  const auto counts = kvtest::lastRecordingCounts();
  ASSERT_TRUE(counts.has_value());
  EXPECT_GE(counts->received, servedWhenStopping - servedWhenFeeding - 1);
  EXPECT_LE(counts->received, servedAfter - servedBefore);
  EXPECT_EQ(counts->encoded + counts->dropped, counts->received);
  EXPECT_EQ(video->frames, counts->encoded);
}

TEST_F(CaptureStandInTest, ARecordingThatFillsTheDiskEndsWithItsCauseWhileThePreviewStreamsOn) {
  ASSERT_EQ(kv::VideoRecord::setVideoEncodingPreference(0), 0);
  // The recorder's file may take 2 MB, as on a disk that is full then.
  using LimitFileBytes = void (*)(int64_t);
  auto limitFileBytes = kv::PluginLibrary::resolveAs<LimitFileBytes>(kv::VideoRecord::kLibraryFileName,
                                                                     "kv_video_record_limit_file_bytes");
  ASSERT_NE(limitFileBytes, nullptr);
  limitFileBytes(2000000);
  kv::VideoRecordingEnvironment environment;
  environment.startFeeding = [&](std::string path) { return manager->startVideoRecording(std::move(path)); };
  environment.stopFeeding = [&](std::string path) { return manager->stopVideoRecording(std::move(path)); };
  auto owned = makeNotifier(environment);
  auto& notifier = *owned;
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier.state().hasData(); }));
  QSignalSpy failed(&notifier, &kv::VideoRecordingNotifier::recordingFailed);
  kvtest::run(notifier.startRecording());
  limitFileBytes(0);
  ASSERT_TRUE(notifier.state().hasData() && notifier.state().value().isRecording());
  const std::string path = *notifier.state().value().recording.outputPath();

  // FFV1 frames of 640 x 480 fill 2 MB within some seconds of frames.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !notifier.state().value().isRecording(); }, 120000));
  const auto& state = notifier.state().value();
  EXPECT_EQ(state.lastError, "Cannot write " + path + ": No space left on device");
  EXPECT_EQ(failed.count(), 1);
  EXPECT_EQ(state.lastRecordedVideoPath, path);
  const auto counts = kvtest::lastRecordingCounts();
  ASSERT_TRUE(counts.has_value());
  EXPECT_GT(counts->encoded, 0);
  EXPECT_EQ(counts->encoded + counts->dropped + 1, counts->received) << "all but the frame that did not fit";
  auto video = kvtest::probeVideo(path);
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ(video->codec, "ffv1");
  EXPECT_EQ(video->frames, counts->encoded);
  EXPECT_LE(QFileInfo(QString::fromStdString(path)).size(), 2000000);

  // The preview streams on, and its frames no longer go to the recorder.
  const int64_t servedAtEnd = sim().cameraState(kPath)["framesServed"].get<int64_t>();
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return sim().cameraState(kPath)["framesServed"].get<int64_t>() >= servedAtEnd + 15; }, 60000));
  EXPECT_EQ(kvtest::lastRecordingCounts()->received, counts->received);
}

// A 1080p camera: FFV1 takes longest to get ready at this size (its output buffer of about 300 MB
// is cleared before its first frame).
class CaptureStandIn1080pTest : public CaptureStandInTest {
 protected:
  CaptureStandIn1080pTest() : CaptureStandInTest(1920, 1080) {}
};

TEST_F(CaptureStandIn1080pTest, AnFfv1RecordingHoldsTheFramesFromTheClickOn) {
  ASSERT_EQ(kv::VideoRecord::setVideoEncodingPreference(0), 0);
  auto served = [] { return sim().cameraState(kPath)["framesServed"].get<int64_t>(); };
  int64_t servedWhenStopping = 0;
  kv::VideoRecordingEnvironment environment;
  environment.startFeeding = [&](std::string path) { return manager->startVideoRecording(std::move(path)); };
  environment.stopFeeding = [&](std::string path) {
    servedWhenStopping = served();
    return manager->stopVideoRecording(std::move(path));
  };
  auto owned = makeNotifier(environment);
  auto& notifier = *owned;
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifier.state().hasData(); }));

  const int64_t servedAtClick = served();
  kvtest::run(notifier.startRecording());
  ASSERT_TRUE(notifier.state().hasData() && notifier.state().value().isRecording())
      << notifier.state().value().lastError.value_or("");
  ASSERT_TRUE(kvtest::waitUntil([&] { return served() - servedAtClick >= 60; }, 120000));
  kvtest::run(notifier.stopRecording());
  const auto& state = notifier.state().value();
  ASSERT_TRUE(state.lastRecordedVideoPath.has_value()) << state.lastError.value_or("");

  // The recorder was given every frame the camera served from the click on, but the few that
  // went by while the click reached the worker (the one it held then, and one more on a busy
  // machine); the file holds them all but those the recorder dropped because its encoder was
  // behind, and lasts as long as they do at 30 fps.
  const auto counts = kvtest::lastRecordingCounts();
  ASSERT_TRUE(counts.has_value());
  const int64_t servedSinceClick = servedWhenStopping - servedAtClick;
  EXPECT_GE(counts->received, servedSinceClick - 3) << "served since the click: " << servedSinceClick;
  EXPECT_EQ(counts->encoded + counts->dropped, counts->received);
  const auto video = kvtest::probeVideo(*state.lastRecordedVideoPath);
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ(video->codec, "ffv1");
  EXPECT_EQ(video->width, 1920);
  EXPECT_EQ(video->height, 1080);
  EXPECT_EQ(video->frames, counts->encoded);
  EXPECT_GE(video->durationSeconds + 1e-3, double(servedSinceClick - 3) / 30);
}

}  // namespace
