#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "capture_test_support.h"
#include "core/platform/file_work_pool.h"
#include "core/platform/text_forms.h"
#include "features/capture_tools/domain/usecases/capture_image_usecase.h"
#include "support/event_loop.h"
#include "support/held_file_system.h"
#include "support/started_task.h"

namespace {

using kv::CaptureImageUseCase;
namespace fs = std::filesystem;

void writeFile(const std::string& path, const std::string& content = "image") {
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path;
  file.write(content.data(), static_cast<qint64>(content.size()));
}

std::string readFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// The capture library's folder and the media folder in one temporary folder; the capture
// request writes `written` into the library's folder after `writeAfterLooks` looks.
class CaptureImageUseCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    downloads = temp.filePath("downloads").toStdString();
    media = temp.filePath("media").toStdString();
    streaming->streaming.insert("/dev/video0");
  }

  std::unique_ptr<CaptureImageUseCase> useCase() {
    CaptureImageUseCase::Environment environment;
    environment.requestCapture = [this](std::string devicePath) -> QCoro::Task<kv::Result<kv::Unit>> {
      requests.push_back(devicePath);
      if (requestFailure) co_return kv::failure<kv::Unit>(*requestFailure);
      if (writeAfterLooks == 0) writeNow();
      co_return kv::success();
    };
    environment.downloadDirectory = [this]() -> QCoro::Task<std::string> {
      if (downloadDirectoryFails) throw kv::Exception("no capture folder");
      // A copy: GCC 12 moves from a member named in co_return.
      co_return std::string(downloads);
    };
    environment.delay = [this](int ms) -> QCoro::Task<> {
      delays.push_back(ms);
      if (static_cast<int>(delays.size()) == writeAfterLooks) writeNow();
      co_return;
    };
    environment.clock = clock.function();
    return std::make_unique<CaptureImageUseCase>(streaming, environment);
  }
  void writeNow() {
    fs::create_directories(downloads);
    for (const auto& name : written) writeFile(downloads + "/" + name, "new " + name);
  }
  kv::Result<std::string> capture(kv::CameraEntity camera = kvtest::testCamera()) {
    return kvtest::run(useCase()->call(camera, media));
  }
  int waitedMs() const {
    int total = 0;
    for (int ms : delays) total += ms;
    return total;
  }

  QTemporaryDir temp;
  std::string downloads;
  std::string media;
  std::shared_ptr<kvtest::FakeStreamingService> streaming = std::make_shared<kvtest::FakeStreamingService>();
  kvtest::ManualClock clock;
  std::vector<std::string> written{"image_1.jpg"};
  int writeAfterLooks = 0;
  bool downloadDirectoryFails = false;
  std::optional<kv::Failure> requestFailure;
  std::vector<std::string> requests;
  std::vector<int> delays;
};

TEST_F(CaptureImageUseCaseTest, NewFileIsMovedIntoTheMediaFolderUnderTheTimeOfTheMove) {
  // The capture folder does not exist before the request; the media folder neither.
  auto result = capture();
  ASSERT_TRUE(result.isRight()) << result.leftValue().message();
  EXPECT_EQ(result.rightValue(), media + "/capture_20250314_093005_042.jpg");
  EXPECT_EQ(readFile(result.rightValue()), "new image_1.jpg");
  EXPECT_FALSE(fs::exists(downloads + "/image_1.jpg"));
  EXPECT_EQ(requests, std::vector<std::string>{"/dev/video0"});
  EXPECT_EQ(delays, std::vector<int>{1000});
}

TEST_F(CaptureImageUseCaseTest, AMediaFolderThatDoesNotAnswerIsWaitedForOffTheWindowThreadAndNamed) {
  kvtest::HeldFileSystem held({QString::fromStdString(media)});
  auto capturing = useCase();
  kvtest::StartedTask<kv::Result<std::string>> capture(capturing->call(kvtest::testCamera(), media));
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  EXPECT_FALSE(held.touchedOnWindowThread());
  kv::expireFileWorkForTesting();
  ASSERT_TRUE(capture.waitDone());
  EXPECT_EQ(capture.value().leftValue(), kv::CameraFailure("Failed to move captured file: " + media +
                                                           ": the file system did not answer within 10 s"));
}

TEST_F(CaptureImageUseCaseTest, ASnapshotCalledFailedNeverAppearsInTheMediaFolderLater) {
  kvtest::HeldFileSystem held({QString::fromStdString(media)}, kv::FileWorkStep::write);
  auto capturing = useCase();
  kvtest::StartedTask<kv::Result<std::string>> capture(capturing->call(kvtest::testCamera(), media));
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  kv::expireFileWorkForTesting();
  ASSERT_TRUE(capture.waitDone());
  EXPECT_EQ(capture.value().leftValue(), kv::CameraFailure("Failed to move captured file: " + media +
                                                           ": the file system did not answer within 10 s"));
  held.release();
  ASSERT_TRUE(kvtest::waitUntil([] { return kv::stuckFileWorkCount() == 0; }));
  EXPECT_TRUE(
      QDir(QString::fromStdString(media)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).empty());
  EXPECT_EQ(readFile(downloads + "/image_1.jpg"), "new image_1.jpg") << "the capture stays where the library put it";
}

TEST_F(CaptureImageUseCaseTest, CameraThatIsNotReadyOrNotStreamingSendsNoRequest) {
  kv::CameraFields closed = kvtest::testCamera().fields();
  closed.isOpen = false;
  auto notReady = capture(kv::CameraEntity(closed));
  ASSERT_TRUE(notReady.isLeft());
  EXPECT_EQ(notReady.leftValue(), kv::CameraFailure("Camera /dev/video0 is not ready for capture"));

  streaming->streaming.clear();
  auto notStreaming = capture();
  ASSERT_TRUE(notStreaming.isLeft());
  EXPECT_EQ(notStreaming.leftValue(), kv::CameraFailure("Camera /dev/video0 is not streaming"));
  EXPECT_TRUE(requests.empty());
}

TEST_F(CaptureImageUseCaseTest, RequestFailureIsReturnedUnchangedAndErrorsBecomeCaptureFailures) {
  requestFailure = kv::CameraFailure("Camera stream is not ready");
  auto refused = capture();
  ASSERT_TRUE(refused.isLeft());
  EXPECT_EQ(refused.leftValue(), *requestFailure);
  EXPECT_TRUE(delays.empty());

  downloadDirectoryFails = true;
  auto failed = capture();
  ASSERT_TRUE(failed.isLeft());
  EXPECT_EQ(failed.leftValue(), kv::CameraFailure("Failed to capture image: Exception: no capture folder"));
}

TEST_F(CaptureImageUseCaseTest, FileThatAppearsLateIsStillFoundAndMoved) {
  writeAfterLooks = 25;  // 1 s, then 24 looks 100 ms apart: 3.4 s after the request
  auto result = capture();
  ASSERT_TRUE(result.isRight()) << result.leftValue().message();
  EXPECT_EQ(waitedMs(), 3400);
  EXPECT_EQ(delays.front(), 1000);
  EXPECT_TRUE(std::all_of(delays.begin() + 1, delays.end(), [](int ms) { return ms == 100; }));
  EXPECT_FALSE(fs::exists(downloads + "/image_1.jpg"));
}

TEST_F(CaptureImageUseCaseTest, NoFileWithinFiveSecondsFails) {
  written.clear();
  auto result = capture();
  ASSERT_TRUE(result.isLeft());
  EXPECT_EQ(result.leftValue(), kv::CameraFailure("Capture failed - no image file was created. This may indicate a "
                                                  "camera or system error."));
  EXPECT_EQ(waitedMs(), 5000);
}

TEST_F(CaptureImageUseCaseTest, OnlyNewImageFilesOfTheCaptureFolderAreTaken) {
  fs::create_directories(downloads + "/.partial");
  writeFile(downloads + "/old.png", "old");
  writeFile(downloads + "/.partial/image_0.jpg.part", "partial");
  fs::create_directories(temp.filePath("elsewhere").toStdString());
  writeFile(temp.filePath("elsewhere/secret.jpg").toStdString(), "secret");
  written = {"notes.txt", "noext", "b_second.jpg", "a_first.BMP"};
  writeAfterLooks = 1;
  // A link into another folder, made after the request, is no file of the library.
  const std::string link = downloads + "/0_link.jpg";
  auto result = [&] {
    auto uc = useCase();
    fs::create_symlink(temp.filePath("elsewhere/secret.jpg").toStdString(), link);
    return kvtest::run(uc->call(kvtest::testCamera(), media));
  }();
  ASSERT_TRUE(result.isRight()) << result.leftValue().message();
  // The first new image file in name order, with its own extension.
  EXPECT_EQ(result.rightValue(), media + "/capture_20250314_093005_042.BMP");
  EXPECT_EQ(readFile(result.rightValue()), "new a_first.BMP");
  for (const char* kept : {"/old.png", "/b_second.jpg", "/notes.txt", "/noext", "/0_link.jpg"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(downloads + kept))) << kept;
  }
  EXPECT_EQ(readFile(temp.filePath("elsewhere/secret.jpg").toStdString()), "secret");
}

TEST_F(CaptureImageUseCaseTest, MoveNeverReplacesAFileOfTheSameName) {
  fs::create_directories(media);
  writeFile(media + "/capture_20250314_093005_042.jpg", "earlier");
  writeFile(media + "/capture_20250314_093005_042_1.jpg", "earlier 1");
  auto result = capture();
  ASSERT_TRUE(result.isRight());
  EXPECT_EQ(result.rightValue(), media + "/capture_20250314_093005_042_2.jpg");
  EXPECT_EQ(readFile(media + "/capture_20250314_093005_042.jpg"), "earlier");
  EXPECT_EQ(readFile(media + "/capture_20250314_093005_042_1.jpg"), "earlier 1");
}

TEST_F(CaptureImageUseCaseTest, MediaFolderThatCannotBeMadeFailsAndKeepsTheFile) {
  writeFile(temp.filePath("blocker").toStdString(), "x");
  media = temp.filePath("blocker/media").toStdString();
  auto result = capture();
  ASSERT_TRUE(result.isLeft());
  EXPECT_EQ(result.leftValue().kind(), kv::Failure::Kind::cameraFailure);
  EXPECT_EQ(result.leftValue().message().rfind("Failed to move captured file: ", 0), 0u);
  EXPECT_EQ(readFile(downloads + "/image_1.jpg"), "new image_1.jpg");
}

TEST(MoveCapturedFileTest, ExtensionComesFromTheFileNameOnly) {
  QTemporaryDir temp;
  const std::string folder = temp.filePath("lib.v2").toStdString();
  fs::create_directories(folder);
  writeFile(folder + "/frame", "raw bytes");
  auto moved = kv::moveCapturedFile(folder + "/frame", temp.filePath("out/deeper").toStdString(), "capture_x");
  ASSERT_TRUE(moved.isRight()) << moved.leftValue();
  EXPECT_EQ(moved.rightValue(), temp.filePath("out/deeper/capture_x").toStdString());
  EXPECT_EQ(readFile(moved.rightValue()), "raw bytes");
  EXPECT_FALSE(fs::exists(folder + "/frame"));
}

TEST(MoveCapturedFileTest, OnOneFileSystemOrAcrossTwoTheCaptureTakesAFreeNameAndLeavesNothingElse) {
  QTemporaryDir media;
  // A memory file system beside the temporary folder's, when there is one.
  QTemporaryDir elsewhere(QStringLiteral("/dev/shm/kv-capture-XXXXXX"));
  struct Case {
    const char* name;
    QString library;
  };
  std::vector<Case> cases = {{"one file system", media.filePath("library")}};
  if (elsewhere.isValid()) cases.push_back({"two file systems", elsewhere.path()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = media.filePath(QString("out ") + c.name).toStdString();
    fs::create_directories(c.library.toStdString());
    fs::create_directories(out);
    const std::string source = c.library.toStdString() + "/frame.jpg";
    writeFile(source, "frame");
    writeFile(out + "/capture_x.jpg", "older");
    auto moved = kv::moveCapturedFile(source, out, "capture_x");
    ASSERT_TRUE(moved.isRight()) << moved.leftValue();
    EXPECT_EQ(moved.rightValue(), out + "/capture_x_1.jpg");
    EXPECT_EQ(readFile(moved.rightValue()), "frame");
    EXPECT_EQ(readFile(out + "/capture_x.jpg"), "older");
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(QDir(QString::fromStdString(out)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"capture_x.jpg", "capture_x_1.jpg"}));
  }
}

}  // namespace
