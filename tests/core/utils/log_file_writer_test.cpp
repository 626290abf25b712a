/*
 * Checks how log entries are appended to app.log in a folder and how that file is rotated into
 * app.log.1 to app.log.5. Each test gets its own temporary folder and writer, and messages from
 * the writer's status printer are collected in a list. Entries go in through write, with endBatch
 * closing a group, while some tests prepare files of a chosen size and call the rotation directly.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "core/utils/log_file_writer.h"

namespace {

using kv::LogFileWriter;

class LogFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writer.setFolder(dir.path());
    writer.setStatusPrinter([this](const std::string& text) { status.push_back(text); });
  }

  QString path(const QString& name) const { return dir.path() + "/" + name; }
  // Writes a file of `size` bytes whose first bytes name it.
  void makeFile(const QString& name, qint64 size) {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(name.toUtf8());
    // Growing the file pads it with zero bytes. The size is never less than the name, so the name
    // stays readable after a rename.
    ASSERT_TRUE(file.resize(std::max<qint64>(size, name.size())));
  }
  QString firstBytes(const QString& name) const {
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Nine bytes are enough for "app.log.1". For the shorter "app.log" they include padding, which
    // the split at the zero byte removes.
    return QString::fromUtf8(file.read(9).split('\0').front());
  }
  // The time, level and tag are fixed, so the length of a line depends only on the message.
  kv::LogEntry entry(const std::string& message) const {
    return kv::makeLogEntry(message, kv::LogLevel::info, "T", 0, std::nullopt, nullptr);
  }

  // Declared before the writer and so destroyed after it: the folder outlives the writer that uses
  // it.
  QTemporaryDir dir;
  LogFileWriter writer;
  std::vector<std::string> status;
};

TEST_F(LogFileWriterTest, AppendsLinesAndCreatesTheFile) {
  ASSERT_TRUE(writer.write(entry("one")));
  ASSERT_TRUE(writer.write(entry("two")));
  writer.endBatch();
  ASSERT_TRUE(writer.write(entry("three")));
  writer.endBatch();
  QFile file(path("app.log"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto lines = file.readAll().split('\n');
  // Three lines and the empty piece after the last newline. The first endBatch must not keep the
  // later write from appending to the same file.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[2].endsWith("| three"));
}

TEST_F(LogFileWriterTest, WithoutFolderNothingIsWrittenAndTheEntryCountsAsWritten) {
  writer.setFolder(std::nullopt);
  EXPECT_TRUE(writer.write(entry("nowhere")));
  EXPECT_FALSE(QFileInfo::exists(path("app.log")));
}

TEST_F(LogFileWriterTest, AnUnwritableFileFails) {
  QDir().mkpath(path("app.log"));  // a folder where the file should be
  EXPECT_FALSE(writer.write(entry("x")));
}

TEST_F(LogFileWriterTest, RotatesOnlyAboveTheThreshold) {
  struct Case {
    qint64 sizeAfterWrite;
    bool rotated;
  };
  const auto lineSize = static_cast<qint64>(kv::formatLogEntryForFile(entry("x")).size());
  const Case cases[] = {{LogFileWriter::kRotationThreshold, false}, {LogFileWriter::kRotationThreshold + 1, true}};
  for (const auto& c : cases) {
    QFile::remove(path("app.log"));
    QFile::remove(path("app.log.1"));
    // The file is made one line short of the target size, so the write lands exactly on the
    // threshold in the first case and one byte above it in the second.
    makeFile("app.log", c.sizeAfterWrite - lineSize);
    ASSERT_TRUE(writer.write(entry("x")));
    writer.endBatch();
    EXPECT_EQ(QFileInfo::exists(path("app.log.1")), c.rotated) << c.sizeAfterWrite;
    EXPECT_EQ(QFileInfo::exists(path("app.log")), !c.rotated) << c.sizeAfterWrite;
  }
  // The next write starts a new app.log.
  ASSERT_TRUE(writer.write(entry("fresh")));
  writer.endBatch();
  // "fresh" is 4 characters longer than "x". This exact size shows that the new file holds that
  // one line and nothing of the rotated content.
  EXPECT_EQ(QFileInfo(path("app.log")).size(), lineSize + 4);
}

TEST_F(LogFileWriterTest, RotationShiftsTheNumberedFilesAndDropsTheOldest) {
  for (int n = 1; n <= 5; ++n) makeFile("app.log." + QString::number(n), 10);
  makeFile("app.log", LogFileWriter::kRotationThreshold + 1);
  writer.rotateIfNeeded();
  EXPECT_FALSE(QFileInfo::exists(path("app.log")));
  EXPECT_EQ(firstBytes("app.log.1"), "app.log");
  // Each file must carry the name of its predecessor: app.log.5 now holds what was app.log.4, and
  // the old content of app.log.5 is gone.
  for (int n = 2; n <= 5; ++n) {
    EXPECT_EQ(firstBytes("app.log." + QString::number(n)), "app.log." + QString::number(n - 1));
  }
  EXPECT_TRUE(status.empty());
}

TEST_F(LogFileWriterTest, AFailedRotationIsPrintedAndStopsWhereItIs) {
  // app.log.5 is a folder that cannot be deleted as a file.
  QDir().mkpath(path("app.log.5/inside"));
  makeFile("app.log.4", 10);
  makeFile("app.log", LogFileWriter::kRotationThreshold + 1);
  writer.rotateIfNeeded();
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].rfind("AppLogger: Failed to rotate logs: ", 0), 0u) << status[0];
  // The shift starts with the oldest file. As app.log.5 cannot make room, nothing behind it moves,
  // so no log is overwritten and app.log keeps its content.
  EXPECT_TRUE(QFileInfo::exists(path("app.log.4")));
  EXPECT_TRUE(QFileInfo::exists(path("app.log")));
}

}  // namespace
