#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "capture_test_support.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "features/capture_tools/domain/entities/video_recording_entity.h"
#include "features/capture_tools/domain/usecases/manage_media_directory_usecase.h"
#include "features/capture_tools/domain/utils/media_file_names.h"
#include "support/event_loop.h"
#include "support/held_file_system.h"
#include "support/started_task.h"

namespace {

using kv::ManageMediaDirectoryUseCase;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

class MediaDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    store = std::make_shared<kv::PreferenceStore>(temp.filePath("prefs.json"));
  }
  ManageMediaDirectoryUseCase useCase(std::function<QString()> defaultDirectory = nullptr) {
    if (!defaultDirectory) defaultDirectory = [this] { return temp.filePath("Pictures"); };
    return ManageMediaDirectoryUseCase([this] { return store; }, defaultDirectory, clock.function());
  }
  std::string path(const QString& name) const { return temp.filePath(name).toStdString(); }

  QTemporaryDir temp;
  std::shared_ptr<kv::PreferenceStore> store;
  kvtest::ManualClock clock;
};

TEST_F(MediaDirectoryTest, CurrentDirectoryFollowsAnExistingStoredFolderElseTheDefault) {
  auto media = useCase();
  EXPECT_EQ(kvtest::run(media.getCurrentDirectory()).rightValue(), path("Pictures"));

  ASSERT_TRUE(QDir(temp.path()).mkdir("chosen"));
  ASSERT_TRUE(kvtest::run(media.setDirectory(path("chosen"))).isRight());
  EXPECT_EQ(store->getString("media_directory"), path("chosen"));
  EXPECT_EQ(kvtest::run(media.getCurrentDirectory()).rightValue(), path("chosen"));

  // A stored folder deleted since: the default, and the preference keeps the old path.
  ASSERT_TRUE(QDir(temp.filePath("chosen")).removeRecursively());
  EXPECT_EQ(kvtest::run(media.getCurrentDirectory()).rightValue(), path("Pictures"));
  EXPECT_EQ(store->getString("media_directory"), path("chosen"));
}

TEST_F(MediaDirectoryTest, DefaultThatCannotBeFoundGivesTmpAndAStoreThatCannotOpenFails) {
  auto media = useCase([]() -> QString { throw kv::Exception("HOME environment variable not found"); });
  EXPECT_EQ(kvtest::run(media.getCurrentDirectory()).rightValue(), "/tmp");

  ManageMediaDirectoryUseCase broken([]() -> std::shared_ptr<kv::PreferenceStore> { throw kv::Exception("locked"); },
                                     [] { return QString("/x"); }, clock.function());
  auto result = kvtest::run(broken.getCurrentDirectory());
  ASSERT_TRUE(result.isLeft());
  EXPECT_EQ(result.leftValue(), kv::CacheFailure("Failed to get media directory: Exception: locked"));
  auto set = kvtest::run(broken.setDirectory(temp.path().toStdString()));
  ASSERT_TRUE(set.isLeft());
  EXPECT_EQ(set.leftValue(), kv::CacheFailure("Failed to set media directory: Exception: locked"));
}

TEST_F(MediaDirectoryTest, SetDirectoryRefusesWhatIsNoFolder) {
  QFile file(temp.filePath("file.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  auto media = useCase();
  for (const std::string& wrong : {path("file.txt"), path("missing"), std::string()}) {
    auto result = kvtest::run(media.setDirectory(wrong));
    ASSERT_TRUE(result.isLeft()) << wrong;
    EXPECT_EQ(result.leftValue(), kv::ValidationFailure("Directory does not exist: " + wrong));
  }
  EXPECT_FALSE(store->containsKey("media_directory"));
}

TEST_F(MediaDirectoryTest, VideoNamesCarryTheLocalTimeAndNeverClash) {
  auto media = useCase();
  const std::string folder = path("a/b/videos");
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    auto result = kvtest::run(media.generateMediaFilePath(folder));
    ASSERT_TRUE(result.isRight());
    names.push_back(result.rightValue());
    QFile(QString::fromStdString(result.rightValue())).open(QIODevice::WriteOnly);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(names, (std::vector<std::string>{folder + "/video_2025-03-14T09-30-05.avi",
                                             folder + "/video_2025-03-14T09-30-05_1.avi",
                                             folder + "/video_2025-03-14T09-30-05_2.avi"}));
  clock.advance(seconds(1));
  EXPECT_EQ(kvtest::run(media.generateMediaFilePath(folder)).rightValue(), folder + "/video_2025-03-14T09-30-06.avi");
}

TEST_F(MediaDirectoryTest, FolderThatCannotBeCreatedFails) {
  QFile file(temp.filePath("blocker"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const std::string folder = path("blocker/videos");
  auto result = kvtest::run(useCase().generateMediaFilePath(folder));
  ASSERT_TRUE(result.isLeft());
  EXPECT_EQ(result.leftValue().kind(), kv::Failure::Kind::cameraFailure);
  EXPECT_EQ(result.leftValue().message().rfind("Failed to create directory: " + folder + " - ", 0), 0u)
      << result.leftValue().message();
}

TEST_F(MediaDirectoryTest, AFolderThatDoesNotAnswerIsWaitedForOffTheWindowThreadAndNamedInTheFailure) {
  const std::string mount = path("mount");
  ASSERT_TRUE(QDir(temp.path()).mkdir("mount"));
  kvtest::run(store->setString("media_directory", mount));
  auto media = useCase();
  kvtest::HeldFileSystem held({QString::fromStdString(mount)});
  const std::string timeOut = mount + ": the file system did not answer within 10 s";
  kvtest::StartedTask<kv::Result<std::string>> current(media.getCurrentDirectory());
  kvtest::StartedTask<kv::Result<kv::Unit>> chosen(media.setDirectory(mount));
  kvtest::StartedTask<kv::Result<std::string>> named(media.generateMediaFilePath(mount));
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 3; }));
  EXPECT_FALSE(held.touchedOnWindowThread());
  kv::expireFileWorkForTesting();
  ASSERT_TRUE(current.waitDone() && chosen.waitDone() && named.waitDone());
  EXPECT_EQ(current.value().leftValue(), kv::CacheFailure("Failed to get media directory: " + timeOut));
  EXPECT_EQ(chosen.value().leftValue(), kv::CacheFailure("Failed to set media directory: " + timeOut));
  EXPECT_EQ(named.value().leftValue(), kv::CameraFailure("Failed to generate media file path: " + timeOut));
}

TEST(MediaFileNamesTest, CaptureStemAndExtensionOfTheFileName) {
  EXPECT_EQ(kv::captureFileStem(kvtest::localTime(2025, 3, 14, 9, 30, 5, 42)), "capture_20250314_093005_042");
  EXPECT_EQ(kv::captureFileStem(kvtest::localTime(2024, 12, 1, 23, 5, 9, 7)), "capture_20241201_230509_007");
  EXPECT_EQ(kv::videoFileStem(kvtest::localTime(2024, 12, 1, 23, 5, 9, 999)), "video_2024-12-01T23-05-09");
  struct Row {
    const char* path;
    std::optional<std::string> extension;
  };
  const Row rows[] = {{"/tmp/capture/image_1.jpg", "jpg"},
                      {"/tmp/capture.d/image", std::nullopt},
                      {"/tmp/a.b/c.d/frame.raw", "raw"},
                      {"image.tar.png", "png"},
                      {"noext", std::nullopt},
                      {"/tmp/trailing.", ""}};
  for (const Row& row : rows) EXPECT_EQ(kv::fileNameExtension(row.path), row.extension) << row.path;
}

TEST(VideoRecordingEntityTest, DurationTextsAndTransitions) {
  struct Row {
    milliseconds duration;
    const char* text;
  };
  const Row rows[] = {{milliseconds(0), "00:00:00"},
                      {seconds(65), "00:01:05"},
                      {hours(3) + minutes(4) + seconds(5) + milliseconds(999), "03:04:05"},
                      {hours(100), "100:00:00"},
                      {milliseconds(-5000), "00:00:00"}};
  for (const Row& row : rows) EXPECT_EQ(kv::formatRecordingDuration(row.duration), row.text);

  const auto start = kvtest::localTime(2025, 3, 14, 9, 0, 0);
  EXPECT_EQ(kv::VideoRecordingEntity().formattedDuration(), "00:00:00");
  auto running = kv::VideoRecordingEntity().startRecording("/v.avi", 640, 480, 30, start);
  EXPECT_TRUE(running.isRecording());
  EXPECT_EQ(running.duration(), milliseconds(0));
  auto later = running.updateDuration(start + seconds(65));
  EXPECT_EQ(later.formattedDuration(), "00:01:05");
  auto stopped = later.stopRecordingWithDuration(seconds(70));
  EXPECT_FALSE(stopped.isRecording());
  EXPECT_EQ(stopped.outputPath(), "/v.avi");
  EXPECT_EQ(stopped.updateDuration(start + hours(1)), stopped);
  // Running without a start time (found running at start-up): nothing to count from.
  kv::VideoRecordingEntity found(true);
  EXPECT_EQ(found.updateDuration(start), found);
  EXPECT_EQ(found.formattedDuration(), "00:00:00");
}

}  // namespace
