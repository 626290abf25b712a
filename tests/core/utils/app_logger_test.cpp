/*
 * Tests AppLogger against a real log file in a scoped home folder, with a probe standing in for
 * its clocks and timers and recording console and status lines. Entries that pass the filter go
 * into the queue, and a test then fires the periodic flush, a retry or the final flush by hand
 * instead of waiting for it. Initialisation with a usable home queues one configuration entry, so
 * several counts are one higher than the number of entries the test logs. FlakyWriter makes chosen
 * writes fail to drive the retry and drop paths.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/utils/app_logger.h"
#include "core/utils/bounded_json.h"
#include "core/utils/log_file_writer.h"
#include "core/utils/log_queue.h"
#include "core/utils/log_test_support.h"
#include "core/utils/platform_utils.h"
#include "support/event_loop.h"

namespace {

using kv::AppLogger;
using kv::LogData;
using kv::LogLevel;

// The real file writer, with writes that fail while `fail` says so.
class FlakyWriter : public kv::LogFileWriter {
 public:
  // The predicate is asked again at each write, so a test can capture a flag by reference and flip
  // it midway. Such a flag has to be declared before the logger, which owns the writer and is
  // destroyed first.
  explicit FlakyWriter(std::function<bool(const std::string& line)> fail) : fail_(std::move(fail)) {}

 protected:
  bool appendLine(const std::string& line) override {
    ++attempts;
    // A refused line returns before the base class is called, so it leaves nothing in the file;
    // other lines take the real path to disk.
    if (fail_(line)) return false;
    return kv::LogFileWriter::appendLine(line);
  }

 public:
  int attempts = 0;

 private:
  std::function<bool(const std::string&)> fail_;
};

class AppLoggerTest : public ::testing::Test {
 protected:
  // The override is static and outlives the test object, so TearDown sets it back to nullopt;
  // otherwise later suites in the same process would inherit it.
  void SetUp() override { kv::PlatformUtils::setElinuxBuildForTesting(false); }
  void TearDown() override { kv::PlatformUtils::setElinuxBuildForTesting(std::nullopt); }

  std::unique_ptr<AppLogger> makeLogger(std::unique_ptr<kv::LogFileWriter> writer = nullptr) {
    return std::make_unique<AppLogger>(probe.options(std::move(writer)));
  }
  // With a usable home the configuration entry is still queued when this returns. It reaches the
  // file only after a tick or a flush.
  std::unique_ptr<AppLogger> initializedLogger(std::unique_ptr<kv::LogFileWriter> writer = nullptr) {
    auto logger = makeLogger(std::move(writer));
    kvtest::run(logger->initialize());
    return logger;
  }

  QString logFile() const { return home.path() + "/.local/share/KoviraViewer/linux/logs/app.log"; }
  // The message column of every line in app.log.
  std::vector<std::string> fileMessages() const {
    std::vector<std::string> out;
    QFile file(logFile());
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
      // The message starts at offset 62: 23 characters of timestamp, 5 of level and 25 of padded
      // tag, plus three separators of 3 characters. Metadata comes after the message and is
      // returned with it. The size check also skips the empty piece behind the last newline.
      if (line.size() > 62) out.push_back(line.mid(62).toStdString());
    }
    return out;
  }

  kvtest::ScopedHome home;
  kvtest::LoggerProbe probe;
};

TEST_F(AppLoggerTest, InitializeWritesIntoTheLogFolderUnderHome) {
  auto logger = initializedLogger();
  EXPECT_TRUE(logger->isInitialized());
  EXPECT_EQ(logger->logDirectory(), home.path() + "/.local/share/KoviraViewer/linux/logs");
  EXPECT_TRUE(QFileInfo(*logger->logDirectory()).isDir());
  EXPECT_EQ(probe.timers->periodicMs, 2000);
  EXPECT_TRUE(probe.status->empty());

  // Only the configuration entry passes the filter; the flush timer writes it.
  *probe.clockUs = QDateTime(QDate(2025, 3, 4), QTime(10, 11, 12, 345)).toMSecsSinceEpoch() * 1000;
  // The probe's clock counts microseconds, hence the factor 1000 above; the file shows
  // milliseconds, so 10:11:12.345 comes back unchanged.
  logger->log("Camera opened", "CameraRepository", LogLevel::warning, std::nullopt, {{"devicePath", "/dev/video0"}});
  probe.tick();
  QFile file(logFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  // Two entries give three pieces, because the newline after the second one leaves an empty piece
  // at the end.
  ASSERT_EQ(lines.size(), 3);
  // Only the end of the line is compared: this entry was queued during initialisation, before the
  // clock was set to a known time.
  EXPECT_TRUE(
      lines[0].endsWith("| INFO  | AppLogger                 | Logging configuration: | minimumLevel=INFO, "
                        "enabledTags=ALL, structuredLogging=true, coloredConsole=false, maxFileSize=10MB, "
                        "maxFiles=5"))
      << lines[0].toStdString();
  EXPECT_EQ(lines[1].toStdString(),
            "2025-03-04T10:11:12.345 | WARN  | CameraRepository          | Camera opened | devicePath=/dev/video0");
  EXPECT_TRUE(logger->queue().empty());
}

TEST_F(AppLoggerTest, AParserMessageWithTheFilesBytesIsWrittenAsUtf8) {
  auto logger = initializedLogger();
  std::string reason;
  try {
    // The two bytes are not valid UTF-8, so the parser throws and quotes them in its message.
    kv::parseBoundedJson<nlohmann::json>("{\"selected_theme\": \"\xff\xfe\"}");
  } catch (const nlohmann::json::parse_error& error) {
    reason = error.what();
  }
  // Guards the premise: if the parser stopped copying the raw byte, the checks below would pass
  // without testing the logger.
  ASSERT_NE(reason.find('\xff'), std::string::npos) << "the parser copies the byte: " << reason;
  logger->log("Failed to read preferences: " + reason, "PreferenceStore", LogLevel::warning);
  probe.tick();

  QFile file(logFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(QUtf8StringView(bytes).isValidUtf8());
  // The escaped literal stands for four plain characters, a backslash and xFF, so the bad byte
  // stays readable in the log.
  EXPECT_TRUE(bytes.contains("\\xFF")) << bytes.toStdString();
}

TEST_F(AppLoggerTest, DebugEntriesReachNeitherQueueNorConsole) {
  auto logger = initializedLogger();
  logger->setEnabledTags({"Only"});
  // Counted after the tag filter is set, so the comparison does not depend on what initialisation
  // has already queued or printed.
  const size_t queued = logger->queue().size();
  const size_t consoleLines = probe.consoleLines().size();
  // One entry has an enabled tag but too low a level, the other a high level but a tag that is not
  // enabled. Either reason alone is enough to refuse an entry.
  logger->log("debug", "Only", LogLevel::debug);
  logger->log("other tag", "Else", LogLevel::error);
  EXPECT_EQ(logger->queue().size(), queued);
  EXPECT_EQ(probe.consoleLines().size(), consoleLines);
  logger->log("kept", "Only", LogLevel::info);
  EXPECT_EQ(logger->queue().size(), queued + 1);
  EXPECT_FALSE(logger->shouldLog(LogLevel::debug, "Only"));
  EXPECT_TRUE(logger->shouldLog(LogLevel::warning, "Only"));
}

TEST_F(AppLoggerTest, BeforeInitialisationAndOffTheLoggerThreadEntriesGoToTheConsoleOnly) {
  auto logger = makeLogger();
  logger->log("early", "Main", LogLevel::info);
  EXPECT_TRUE(logger->queue().empty());
  kvtest::run(logger->initialize());
  const size_t queued = logger->queue().size();

  // The worker is joined before the queue is read, so the check itself does not race with the
  // calls to log().
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) logger->log("from worker", "CameraStreamWorker", LogLevel::error);
  });
  worker.join();
  EXPECT_EQ(logger->queue().size(), queued);
  auto lines = probe.consoleLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.message == "from worker"; }), 50);
  EXPECT_EQ(lines.front().message, "early");
  EXPECT_EQ(lines.front().tag, "Main");
  // The final flush belongs to the logger's thread too.
  AppLogger::FlushReport report{-1, -1};
  std::thread([&] { report = logger->flushNow(); }).join();
  EXPECT_EQ(report.written, 0);
  EXPECT_EQ(logger->queue().size(), queued);
}

TEST_F(AppLoggerTest, AFailedWritePutsTheRestOfTheBatchBackAndRetriesAfter200Ms) {
  // Declared before the logger because the writer's predicate holds a reference to it.
  bool failFourth = true;
  auto logger = initializedLogger(std::make_unique<FlakyWriter>(
      [&](const std::string& line) { return failFourth && line.find("| entry 4") != std::string::npos; }));
  logger->flush();  // writes the configuration entry
  for (int i = 1; i <= 10; ++i) logger->log("entry " + std::to_string(i), "T", LogLevel::info);
  probe.tick();
  // The configuration entry and entries 1 to 3 are in the file. Entry 4 stops the batch, so
  // entries 4 to 10, seven of them, return to the queue in their old order.
  EXPECT_EQ(fileMessages().size(), 1u + 3u);
  ASSERT_EQ(logger->queue().size(), 7u);
  EXPECT_EQ(logger->queue().entries().front().message, "entry 4");
  EXPECT_EQ(logger->queue().entries().back().message, "entry 10");
  EXPECT_EQ(*probe.status, (std::vector<std::string>{"AppLogger: Write failed, retrying in 200ms (attempt 1)"}));
  EXPECT_EQ(probe.pendingWaits(), (std::vector<int>{200}));

  // Logged while the retry is pending, this entry must line up behind the seven that were put
  // back, or the file would lose its order.
  logger->log("meanwhile", "T", LogLevel::info);
  failFourth = false;
  ASSERT_TRUE(probe.fireRetry());
  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back("entry " + std::to_string(i));
  expected.push_back("meanwhile");
  auto written = fileMessages();
  // Drops the configuration entry, which was written by the first flush.
  written.erase(written.begin());
  EXPECT_EQ(written, expected);
  EXPECT_TRUE(logger->queue().empty());
}

TEST_F(AppLoggerTest, WritesAreRetriedFiveTimesWithDoublingWaitsThenDropped) {
  bool failing = true;
  auto logger = initializedLogger(std::make_unique<FlakyWriter>([&](const std::string&) { return failing; }));
  std::vector<int> waits;
  probe.tick();  // the configuration entry fails: first retry
  // Each round fires the pending retry, which fails and schedules the next one. The fifth retry
  // drops the entry instead and leaves nothing pending, which ends the loop; a logger without a
  // limit would spin here.
  while (!probe.timers->pending.empty()) {
    waits.push_back(probe.pendingWaits().front());
    probe.fireRetry();
  }
  // The wait before retry n is 200 ms times 2 to the power n - 1, so the fifth is 200 * 16 = 3200
  // ms.
  EXPECT_EQ(waits, (std::vector<int>{200, 400, 800, 1600, 3200}));
  EXPECT_TRUE(logger->queue().empty());
  EXPECT_EQ(logger->droppedCount(), 1);
  EXPECT_EQ(logger->retryCount(), 5);
  EXPECT_EQ(probe.status->back(), "AppLogger: Dropped log entry after 5 retries: Logging configuration:");
  EXPECT_EQ(probe.status->at(4), "AppLogger: Write failed, retrying in 3200ms (attempt 5)");

  // A successful write does not reset the count; a newly queued entry does.
  logger->log("next", "T", LogLevel::info);
  EXPECT_EQ(logger->retryCount(), 0);
  failing = false;
  probe.tick();
  // The dropped configuration entry is gone for good, so the file holds just the new one.
  EXPECT_EQ(fileMessages(), (std::vector<std::string>{"next"}));
}

TEST_F(AppLoggerTest, QueueOverflowIsCountedAndReported) {
  auto logger = initializedLogger();
  // Empties the queue of the configuration entry; otherwise it could be evicted too and the count
  // of 2 below would be wrong.
  logger->flush();
  // An entry larger than the memory limit evicts one queued entry and is refused: 2 dropped.
  const std::string huge(kv::LogQueue::kMemoryLimit / 2 + 1, 'x');
  logger->log("queued", "T", LogLevel::info);
  logger->log(huge, "T", LogLevel::info);
  EXPECT_EQ(logger->droppedCount(), 2);
  EXPECT_TRUE(logger->queue().empty());
  // 2 drops so far plus 98 refusals make 100. The status list then holds a single line, so the
  // smaller counts on the way were not reported.
  for (int i = 0; i < 98; ++i) logger->log(huge, "T", LogLevel::info);
  EXPECT_EQ(logger->droppedCount(), 100);
  EXPECT_EQ(*probe.status, (std::vector<std::string>{"AppLogger: Dropped 100 log entries due to queue overflow"}));

  // The statistics line follows a flush while the dropped count is a multiple of 50.
  logger->log("after", "T", LogLevel::info);
  probe.tick();
  EXPECT_EQ(probe.status->back(), "AppLogger Stats: Queue=0, Memory=0B, Dropped=100");
}

TEST_F(AppLoggerTest, FinalFlushWritesEverythingNowWithoutRetries) {
  bool failing = false;
  auto logger = initializedLogger(std::make_unique<FlakyWriter>([&](const std::string&) { return failing; }));
  logger->log("Starting app cleanup process", "AppCleanupService", LogLevel::info);
  logger->log("AppCleanup: Cleanup completed successfully", "AppCleanupService", LogLevel::info);
  auto report = logger->flushNow();
  // The configuration entry has not been flushed before, so it is written along with the two
  // cleanup entries.
  EXPECT_EQ(report.written, 3);
  EXPECT_EQ(report.dropped, 0);
  auto messages = fileMessages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2], "AppCleanup: Cleanup completed successfully");

  // A failing disk: every entry is given up at once, no retry is scheduled.
  failing = true;
  for (int i = 0; i < 4; ++i) logger->log("lost", "T", LogLevel::info);
  report = logger->flushNow();
  EXPECT_EQ(report.written, 0);
  EXPECT_EQ(report.dropped, 4);
  EXPECT_TRUE(probe.timers->pending.empty());
  EXPECT_TRUE(logger->queue().empty());
  EXPECT_EQ(probe.status->back(), "AppLogger: Final flush dropped 4 log entries");
}

TEST_F(AppLoggerTest, FinalFlushStopsWhenItsTimeIsUp) {
  auto options = probe.options();
  auto steady = std::make_shared<int64_t>(0);
  // The counter is shared with the lambda, so it lives as long as any copy of the options.
  options.steadyClockMs = [steady] { return *steady += 100; };  // every look at the clock costs 100 ms
  AppLogger logger(std::move(options));
  kvtest::run(logger.initialize());
  for (int i = 0; i < 4; ++i) logger.log("entry", "T", LogLevel::info);
  // Five entries are queued, the configuration entry included. Two written fits one look at the
  // clock at the start, at 100, and one before each entry: 200 and 300 are within 250 ms of the
  // start, 400 is not. The other three count as dropped.
  auto report = logger.flushNow(250);
  EXPECT_EQ(report.written, 2);
  EXPECT_EQ(report.dropped, 3);
  EXPECT_TRUE(logger.queue().empty());
}

TEST_F(AppLoggerTest, InitialisationWithoutHomeIsReportedAndEntriesStayQueued) {
  // Has to come before the logger is initialised, since the fixture has already set up a home
  // folder.
  qunsetenv("HOME");
  auto logger = initializedLogger();
  EXPECT_TRUE(logger->isInitialized());
  EXPECT_EQ(*probe.status, (std::vector<std::string>{
                               "AppLogger: Failed to initialize file logging: Exception: HOME environment variable "
                               "not found"}));
  // No periodic flush was started, as there is no file to write to.
  EXPECT_EQ(probe.timers->periodicMs, 0);
  logger->log("kept in memory", "T", LogLevel::info);
  // The size is 1 and not 2: after the failure no configuration entry was queued.
  EXPECT_EQ(logger->queue().size(), 1u);
}

TEST_F(AppLoggerTest, RotatesAnOversizedLogAtInitialisation) {
  QDir().mkpath(home.path() + "/.local/share/KoviraViewer/linux/logs");
  QFile big(logFile());
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // Resizing sets the length without writing the content, so the test need not produce that many
  // bytes itself.
  ASSERT_TRUE(big.resize(kv::LogFileWriter::kRotationThreshold + 1));
  big.close();
  auto logger = initializedLogger();
  EXPECT_EQ(QFileInfo(logFile() + ".1").size(), kv::LogFileWriter::kRotationThreshold + 1);
  // The new log does not exist yet because the configuration entry is still waiting in the queue.
  EXPECT_FALSE(QFileInfo::exists(logFile()));
}

TEST_F(AppLoggerTest, LogCallsWithoutTagUseApp) {
  auto logger = initializedLogger();
  // The instance is a raw pointer that owns nothing, so it is set back to null below, before the
  // logger is destroyed.
  AppLogger::setInstance(logger.get());
  kv::devLogInfo("info without tag");
  kv::devLogWarning("empty tag", "");
  kv::devLogError("failed", "Camera", std::string("boom"), {{"code", -2}});
  kv::devLog("debug by default");
  AppLogger::setInstance(nullptr);

  auto lines = probe.consoleLines();
  ASSERT_GE(lines.size(), 3u);
  // The debug call printed nothing, so the last three console lines belong to the info, warning
  // and error calls.
  auto last = std::vector<kvtest::LoggerProbe::ConsoleLine>(lines.end() - 3, lines.end());
  EXPECT_EQ(last[0].tag, "APP");
  EXPECT_EQ(last[0].level, LogLevel::info);
  EXPECT_EQ(last[1].tag, "APP");
  EXPECT_EQ(last[1].level, LogLevel::warning);
  EXPECT_EQ(last[2].tag, "Camera");
  logger->flushNow();
  auto messages = fileMessages();
  ASSERT_EQ(messages.size(), 4u);
  // Index 3 follows the configuration, info and warning entries. The line carries the metadata but
  // not the error text "boom".
  EXPECT_EQ(messages[3], "failed | code=-2");
}

}  // namespace
