#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <filesystem>

#include "capture_test_support.h"
#include "core/platform/async.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "features/capture_tools/domain/usecases/capture_image_usecase.h"
#include "features/capture_tools/domain/usecases/manage_media_directory_usecase.h"
#include "features/capture_tools/presentation/providers/image_capture_provider.h"
#include "support/event_loop.h"

namespace {

using kv::ImageCaptureNotifier;
namespace fs = std::filesystem;

QCoro::Task<std::optional<std::string>> choose(std::optional<std::string> folder) { co_return folder; }

// The holder over the real use cases; the capture library's folder gets one new file per request,
// and a request may be held until the test lets it go.
class ImageCaptureNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    store = std::make_shared<kv::PreferenceStore>(temp.filePath("prefs.json"));
    downloads = temp.filePath("downloads").toStdString();
    fs::create_directories(downloads);
    streaming->streaming.insert("/dev/video0");
  }

  std::unique_ptr<ImageCaptureNotifier> makeNotifier() {
    kv::CaptureImageUseCase::Environment environment;
    environment.requestCapture = [this](std::string) -> QCoro::Task<kv::Result<kv::Unit>> {
      ++requests;
      if (hold) co_await *hold;
      QFile file(QString::fromStdString(downloads + "/image_" + std::to_string(requests) + ".png"));
      file.open(QIODevice::WriteOnly);
      file.write("png");
      co_return kv::success();
    };
    environment.downloadDirectory = [this]() -> QCoro::Task<std::string> {
      // A copy: GCC 12 moves from a member named in co_return.
      co_return std::string(downloads);
    };
    environment.delay = [](int) -> QCoro::Task<> { co_return; };
    environment.clock = clock.function();
    auto capture = std::make_shared<kv::CaptureImageUseCase>(streaming, environment);
    auto media = std::make_shared<kv::ManageMediaDirectoryUseCase>(
        [this] { return store; }, [this] { return temp.filePath("media"); }, clock.function());
    auto notifier = std::make_unique<ImageCaptureNotifier>(capture, media, [this] { return camera; });
    EXPECT_TRUE(kvtest::waitUntil([&] { return !notifier->state().isLoading(); }));
    saved = std::make_unique<QSignalSpy>(notifier.get(), &ImageCaptureNotifier::snapshotSaved);
    failed = std::make_unique<QSignalSpy>(notifier.get(), &ImageCaptureNotifier::snapshotFailed);
    return notifier;
  }
  const kv::ImageCaptureState& data(const ImageCaptureNotifier& notifier) {
    EXPECT_TRUE(notifier.state().hasData());
    return notifier.state().value();
  }

  QTemporaryDir temp;
  std::shared_ptr<kv::PreferenceStore> store;
  std::string downloads;
  kvtest::ManualClock clock;
  std::shared_ptr<kvtest::FakeStreamingService> streaming = std::make_shared<kvtest::FakeStreamingService>();
  std::optional<kv::CameraEntity> camera = kvtest::testCamera();
  std::optional<kv::Completer<void>> hold;
  int requests = 0;
  std::unique_ptr<QSignalSpy> saved;
  std::unique_ptr<QSignalSpy> failed;
};

TEST_F(ImageCaptureNotifierTest, SnapshotIsSavedAndSignalledOnce) {
  auto notifier = makeNotifier();
  EXPECT_EQ(data(*notifier).currentDirectory, temp.filePath("media").toStdString());
  kvtest::run(notifier->takeSnapshot());
  const std::string path = temp.filePath("media/capture_20250314_093005_042.png").toStdString();
  EXPECT_EQ(data(*notifier).lastCapturedImagePath, path);
  EXPECT_FALSE(data(*notifier).isCapturing);
  EXPECT_TRUE(fs::exists(path));
  ASSERT_EQ(saved->count(), 1);
  EXPECT_EQ(saved->at(0).at(0).toString().toStdString(), path);
  EXPECT_EQ(failed->count(), 0);
}

TEST_F(ImageCaptureNotifierTest, PressWhileCapturingIsIgnoredAndAFolderChosenMeanwhileIsKept) {
  auto notifier = makeNotifier();
  hold.emplace();
  auto first = notifier->takeSnapshot();
  EXPECT_TRUE(data(*notifier).isCapturing);
  kvtest::run(notifier->takeSnapshot());
  EXPECT_EQ(requests, 1);

  ASSERT_TRUE(QDir(temp.path()).mkdir("chosen"));
  const std::string chosen = temp.filePath("chosen").toStdString();
  kvtest::run(notifier->browseDirectory([chosen](std::string) { return choose(chosen); }));
  EXPECT_EQ(data(*notifier).currentDirectory, chosen);
  EXPECT_TRUE(data(*notifier).isCapturing);

  hold->complete();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !data(*notifier).isCapturing; }));
  EXPECT_EQ(data(*notifier).currentDirectory, chosen);
  // The snapshot goes where the folder was when it was asked for.
  EXPECT_EQ(data(*notifier).lastCapturedImagePath,
            temp.filePath("media/capture_20250314_093005_042.png").toStdString());
  EXPECT_EQ(store->getString("media_directory"), chosen);
}

TEST_F(ImageCaptureNotifierTest, FailuresBecomeTheErrorAndAreSignalled) {
  auto notifier = makeNotifier();
  camera.reset();
  kvtest::run(notifier->takeSnapshot());
  EXPECT_EQ(data(*notifier).error, "No camera selected");
  EXPECT_EQ(requests, 0);

  camera = kvtest::testCamera();
  streaming->streaming.clear();
  kvtest::run(notifier->takeSnapshot());
  EXPECT_EQ(data(*notifier).error, "Camera /dev/video0 is not streaming");
  EXPECT_FALSE(data(*notifier).isCapturing);
  EXPECT_EQ(failed->count(), 2);

  const std::string missing = temp.filePath("missing").toStdString();
  kvtest::run(notifier->browseDirectory([missing](std::string) { return choose(missing); }));
  EXPECT_EQ(data(*notifier).error, "Directory does not exist: " + missing);
  kvtest::run(notifier->browseDirectory(
      [](std::string) -> QCoro::Task<std::optional<std::string>> { throw kv::Exception("picker broke"); }));
  EXPECT_EQ(data(*notifier).error, "Failed to browse directory: Exception: picker broke");
  EXPECT_EQ(failed->count(), 4);

  // No choice changes nothing.
  const auto before = data(*notifier);
  kvtest::run(notifier->browseDirectory([](std::string) { return choose(std::nullopt); }));
  EXPECT_EQ(data(*notifier), before);
}

}  // namespace
