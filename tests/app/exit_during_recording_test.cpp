// Ending the application while it records: closing the window, or SIGTERM to a process running
// the application, saves the video whole (duration and every frame) before the process exits
// with code 0. The whole application runs as in end_to_end_test.cpp, one run per process.

#include <gtest/gtest.h>

#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app_startup.h"
#include "app/app_wiring.h"
#include "app/my_app.h"
#include "app/simulation_provider_initializer.h"
#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/termination_signal_handler.h"
#include "core/app_services/window_service.h"
#include "core/app_services/window_service_desktop.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/state/provider.h"
#include "core/utils/platform_paths.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/widgets/camera_selection_button.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog.h"
#include "features/camera_preview/presentation/widgets/camera_preview_section.h"
#include "features/camera_preview/presentation/widgets/fps_display.h"
#include "features/camera_preview/presentation/widgets/streaming_overlay_button.h"
#include "features/capture_tools/presentation/providers/video_recording_provider.h"
#include "features/capture_tools/presentation/widgets/recording_button.h"
#include "native/ffprobe.h"
#include "presentation/screens/home_screen.h"
#include "presentation/widgets/buttons/interactive_button.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "presentation/widgets/window/frameless_main_window.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/recorder_counts.h"

namespace kv {
namespace {

// Set for the process that the SIGTERM case starts: the folder to use as HOME.
constexpr const char* kChildHomeVariable = "KOVIRA_RECORDING_CHILD_HOME";

class ExitDuringRecordingTest : public kvtest::AppTestFixture {
 protected:
  // The process started for the SIGTERM case really exits.
  ExitDuringRecordingTest() { startedByTest = !qEnvironmentVariableIsEmpty(kChildHomeVariable); }
  void TearDown() override {
    TerminationSignalHandler::uninstall();
    AppTestFixture::TearDown();
  }

  // As main does, then the camera chosen at start-up, its stream started with the play button
  // and the Tools tab shown. Returns the record button, once it can start a recording.
  RecordingButton* readyToRecord() {
    installTerminationSignalHandlers();
    start();
    if (HasFatalFailure()) return nullptr;
    chooseFirstCamera();
    if (HasFatalFailure()) return nullptr;

    auto* preview = shown<CameraPreviewSection>();
    if (!preview) return nullptr;
    EXPECT_TRUE(kvtest::waitUntil([&] { return preview->overlayButton()->kind() == OverlayButtonKind::play; }, 10000));
    QTest::mouseClick(preview->overlayButton(), Qt::LeftButton);
    EXPECT_TRUE(kvtest::waitUntil([&] { return preview->fpsDisplay()->currentFps() > 0; }, 15000));

    QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::tools), Qt::LeftButton);
    auto* button = shown<RecordingButton>();
    if (!button) return nullptr;
    EXPECT_TRUE(kvtest::waitUntil([&] { return button->isCameraReady(); }, 5000));
    return button;
  }

  // readyToRecord, then a recording started with the record button. Returns the video's path.
  std::string startRecording() {
    auto* button = readyToRecord();
    if (!button) return {};
    QTest::mouseClick(button->toggle(), Qt::LeftButton);
    std::string path;
    EXPECT_TRUE(kvtest::waitUntil(
        [&] {
          const auto& state = ProviderContainer::root().read(videoRecordingProvider)->state().valueOrNull();
          if (!state || !state->isRecording()) return false;
          path = state->recording.outputPath().value_or("");
          return true;
        },
        10000));
    return path;
  }

  // Where the log line of `tag` with exactly `message` starts; -1 when there is none.
  static qsizetype lineOf(const QString& log, const QString& tag, const QString& message) {
    const QRegularExpression line(
        "^.*\\| " + QRegularExpression::escape(tag) + " *\\| " + QRegularExpression::escape(message) + "$",
        QRegularExpression::MultilineOption);
    const auto match = line.match(log);
    return match.hasMatch() ? match.capturedStart() : -1;
  }
  // The time the stream fed the recorder, from the application's log: from the line that says the
  // feeding started to the one that says it stopped. Negative when a line is missing.
  static double feedingSeconds(const QString& log) {
    const QString tag = "VideoRecordingProvider";
    const qsizetype began =
        lineOf(log, tag, "Camera stream notified to start sending frame buffers for video recording");
    const qsizetype ended =
        lineOf(log, tag, "Camera stream notified to stop sending frame buffers for video recording");
    if (began < 0 || ended < 0) return -1;
    auto timeAt = [&](qsizetype at) { return QDateTime::fromString(log.mid(at, 23), "yyyy-MM-ddTHH:mm:ss.zzz"); };
    return double(timeAt(began).msecsTo(timeAt(ended))) / 1000.0;
  }

  // The video holds what was recorded: it lasts no longer than the recording (within half a
  // second) and at least as long as its frames at the camera's 30 fps (frames stamped late leave
  // gaps; on a loaded machine the stream's first frames reach the recorder late), it holds every
  // frame that the recorder was given and did not report dropped (how many the stream delivered
  // depends on the machine), and every frame in it decodes.
  static void expectWholeVideo(const std::string& path, double recordedSeconds, const kvtest::RecorderCounts& counts) {
    constexpr double kCameraFps = 30;
    const auto video = kvtest::probeVideo(path);
    ASSERT_TRUE(video.has_value()) << path;
    EXPECT_LE(video->durationSeconds, recordedSeconds + 0.5);
    EXPECT_GE(video->durationSeconds + 1e-3, double(video->frames) / kCameraFps);
    EXPECT_GT(counts.encoded, 0);
    EXPECT_EQ(counts.encoded + counts.dropped, counts.received) << "frames given to the recorder went missing";
    EXPECT_EQ(video->frames, counts.encoded);
    EXPECT_EQ(video->frames, kvtest::countFramePackets(path)) << "every frame decodes";
    EXPECT_TRUE(kvtest::decodeFramesRgb(path).has_value());
  }
};

// The line with which the process that the SIGTERM case starts reports the recorder's counts as
// it exits: "RECORDER <received> <encoded> <dropped>".
constexpr const char* kCountsLine = "RECORDER ";

TEST_F(ExitDuringRecordingTest, ClosingTheWindowSavesTheRecordingWholeAndExitsWithZero) {
  const std::string path = startRecording();
  ASSERT_FALSE(path.empty());
  kvtest::pump(3000);

  // The window manager's close request.
  window->close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !exitCodes.empty(); }, 15000));
  EXPECT_EQ(exitCodes, std::vector<int>{0});

  const QString log = logText();
  const double recordedSeconds = feedingSeconds(log);
  EXPECT_GT(recordedSeconds, 2.5) << log.toStdString();
  const auto counts = kvtest::lastRecordingCounts();
  ASSERT_TRUE(counts.has_value());
  expectWholeVideo(path, recordedSeconds, *counts);
  EXPECT_GE(lineOf(log, "VideoRecordingProvider", QString::fromStdString("Video recording stopped: " + path)), 0)
      << log.toStdString();
  const qsizetype stopped = lineOf(log, "AppCleanupService", "Video recording stopped");
  EXPECT_GE(stopped, 0);
  EXPECT_LT(stopped, lineOf(log, "AppCleanupService", "All camera streams stopped successfully"));
}

// The window closed right after the click on the record button, while the recording starts: at
// the exit the media folder holds no video, or one that decodes whole with at least one frame.
TEST_F(ExitDuringRecordingTest, ClosingTheWindowWhileARecordingStartsLeavesNoFileOrAWholeVideo) {
  auto* button = readyToRecord();
  ASSERT_NE(button, nullptr);
  const auto& state = ProviderContainer::root().read(videoRecordingProvider)->state();
  ASSERT_TRUE(state.hasData());
  const QString mediaFolder = QString::fromStdString(state.value().currentDirectory);
  QTest::mouseClick(button->toggle(), Qt::LeftButton);
  window->close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !exitCodes.empty(); }, 15000));
  EXPECT_EQ(exitCodes, std::vector<int>{0});

  // What the process leaves as it ends here.
  const QStringList videos = QDir(mediaFolder).entryList({"*.avi"}, QDir::Files);
  EXPECT_LE(videos.size(), 1);
  for (const QString& name : videos) {
    SCOPED_TRACE(name.toStdString());
    const std::string path = QDir(mediaFolder).filePath(name).toStdString();
    const auto video = kvtest::probeVideo(path);
    ASSERT_TRUE(video.has_value()) << "no decoder reads it";
    EXPECT_GE(video->frames, 1);
    EXPECT_EQ(video->frames, kvtest::countFramePackets(path)) << "every frame decodes";
    EXPECT_TRUE(kvtest::decodeFramesRgb(path).has_value());
  }
  const QString log = logText();
  EXPECT_GE(lineOf(log, "AppCleanupService", "Video recording stopped"), 0) << log.toStdString();
}

// The process that the next test starts and ends with SIGTERM: it records, says where, and
// waits for the signal.
TEST_F(ExitDuringRecordingTest, DISABLED_RecordUntilTerminated) {
  ASSERT_TRUE(startedByTest) << "started by SigtermSavesTheRecordingWholeAndExitsWithZero";
  const std::string path = startRecording();
  ASSERT_FALSE(path.empty());
  // After the clean-up has saved the recording, the last thing before the exit.
  AppCleanupService::instance().setExitFunction([](int code) {
    const auto counts = kvtest::lastRecordingCounts().value_or(kvtest::RecorderCounts{});
    std::printf("%s%lld %lld %lld\n", kCountsLine, static_cast<long long>(counts.received),
                static_cast<long long>(counts.encoded), static_cast<long long>(counts.dropped));
    std::fflush(stdout);
    std::_Exit(code);
  });
  std::printf("RECORDING %s\n", path.c_str());
  std::fflush(stdout);
  kvtest::waitUntil([] { return false; }, 120000);
  FAIL() << "no SIGTERM came";
}

TEST_F(ExitDuringRecordingTest, SigtermSavesTheRecordingWholeAndExitsWithZero) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home.path());
  environment.insert(kChildHomeVariable, home.path());
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(
      QCoreApplication::applicationFilePath(),
      {"--gtest_also_run_disabled_tests", "--gtest_filter=ExitDuringRecordingTest.DISABLED_RecordUntilTerminated"});
  ASSERT_TRUE(process.waitForStarted(10000));

  std::string path;
  QByteArray output;
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        output += process.readAllStandardOutput();
        const int at = output.indexOf("RECORDING ");
        const int end = at < 0 ? -1 : output.indexOf('\n', at);
        if (end < 0) return process.state() == QProcess::NotRunning;
        path = output.mid(at + 10, end - at - 10).toStdString();
        return true;
      },
      90000));
  ASSERT_FALSE(path.empty()) << output.toStdString();
  kvtest::pump(3000);

  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  ASSERT_TRUE(kvtest::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  output += process.readAllStandardOutput();
  const QRegularExpression countsLine(QString(kCountsLine) + "(\\d+) (\\d+) (\\d+)");
  const auto counted = countsLine.match(QString::fromUtf8(output));
  ASSERT_TRUE(counted.hasMatch()) << output.toStdString();
  const kvtest::RecorderCounts counts{counted.captured(1).toLongLong(), counted.captured(2).toLongLong(),
                                      counted.captured(3).toLongLong()};

  const QString log = logText();
  const double recordedSeconds = feedingSeconds(log);
  EXPECT_GT(recordedSeconds, 2.5) << log.toStdString();
  expectWholeVideo(path, recordedSeconds, counts);
  EXPECT_GE(lineOf(log, "TerminationSignalHandler", "Received SIGTERM, closing the application"), 0)
      << log.toStdString();
  EXPECT_EQ(log.count("Starting app cleanup process"), 1);
  EXPECT_GE(lineOf(log, "AppCleanupService", "Video recording stopped"), 0);
  EXPECT_GE(lineOf(log, "VideoRecordingProvider", QString::fromStdString("Video recording stopped: " + path)), 0);
}

}  // namespace
}  // namespace kv
