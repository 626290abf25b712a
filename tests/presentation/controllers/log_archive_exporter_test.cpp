/*
 * Checks how a log export gets its default name, picks the log files out of a folder and packs
 * them into a zip. The folder tests share a fixture that builds a fresh tree for each test, and
 * they feed the list from findLogFiles into writeArchive, so search and packing are checked as one
 * path. The refusal tests also look at the disk, because an exception alone would not show that
 * nothing was left behind. The failed-write test changes limits of the whole process and must put
 * them back before its final checks.
 */
#include "presentation/controllers/log_archive_exporter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "core/platform/text_forms.h"
#include "support/file_bytes.h"

namespace kv {
namespace {

// Drops the folders so that a result can be compared with a short list; the order is kept, so the
// comparison covers the order as well.
QStringList names(const std::vector<QString>& paths) {
  QStringList out;
  for (const QString& path : paths) out << QFileInfo(path).fileName();
  return out;
}

// A log folder as the application leaves it, with a file beside the logs and a link to a file
// elsewhere that is named like a log.
class LogFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    logs = temp.filePath("logs");
    QDir().mkpath(logs + "/old");
    kvtest::writeFileBytes(logs + "/app.log", "latest lines\n");
    kvtest::writeFileBytes(logs + "/app.log.1", "older lines\n");
    kvtest::writeFileBytes(logs + "/debug.log", "debug lines\n");
    // This file and the archived log must both stay out of the search: the first because of its
    // name, the second because it lies one level down.
    kvtest::writeFileBytes(logs + "/notes.txt", "not a log\n");
    kvtest::writeFileBytes(logs + "/old/archived.log", "in a subfolder\n");
    kvtest::writeFileBytes(temp.filePath("secret.txt"), "private\n");
    // The target exists and the link's name would pass as a log, so only a check for links can
    // keep it out.
    ASSERT_TRUE(QFile::link(temp.filePath("secret.txt"), logs + "/outside.log"));
  }

  // Deletes the whole tree when the fixture is destroyed.
  QTemporaryDir temp;
  QString logs;
};

TEST(LogArchiveExporterTest, DefaultValuesFromTheClock) {
  // The parts are chosen to show the format: 9:05:07.123 becomes 09-05-07, with padded digits and
  // the milliseconds dropped.
  const QDateTime now(QDate(2025, 3, 4), QTime(9, 5, 7, 123));
  const LogExportDefaults defaults =
      LogArchiveExporter::defaultValues([] { return QString("/home/u/Documents"); }, now);
  EXPECT_EQ(defaults.location, "/home/u/Documents");
  EXPECT_EQ(defaults.fileName, "KoviraViewer_logs_2025-03-04T09-05-07.zip");

  // An empty folder and a look-up that throws end alike: the location is empty and the name has
  // neither time stamp nor ending, although the clock value is the same.
  const LogExportDefaults missing = LogArchiveExporter::defaultValues([] { return QString(); }, now);
  EXPECT_EQ(missing.location, "");
  EXPECT_EQ(missing.fileName, "KoviraViewer_logs");
  const LogExportDefaults failing = LogArchiveExporter::defaultValues(
      []() -> QString { throw Exception("HOME environment variable not found"); }, now);
  EXPECT_EQ(failing.location, "");
  EXPECT_EQ(failing.fileName, "KoviraViewer_logs");
}

TEST(LogArchiveExporterTest, FileNames) {
  struct Case {
    QString name;
    QString archive;
    bool valid;
  };
  // The ending is recognised in lower case only, so logs.ZIP becomes logs.ZIP.zip. archiveFileName
  // refuses nothing and turns a/b into a/b.zip; rejecting separators and the names . and .. is
  // left to isValidFileName, which lets three dots pass.
  const std::vector<Case> cases = {
      {"logs", "logs.zip", true}, {"logs.zip", "logs.zip", true}, {"logs.ZIP", "logs.ZIP.zip", true},
      {"a/b", "a/b.zip", false},  {"a\\b", "a\\b.zip", false},    {".", "..zip", false},
      {"..", "...zip", false},    {"...", "....zip", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogArchiveExporter::archiveFileName(c.name), c.archive) << c.name.toStdString();
    EXPECT_EQ(LogArchiveExporter::isValidFileName(c.name), c.valid) << c.name.toStdString();
  }
}

TEST_F(LogFolderTest, OnlyRegularLogFilesDirectlyInTheFolderAreFound) {
  EXPECT_EQ(names(LogArchiveExporter::findLogFiles(logs)), (QStringList{"app.log", "app.log.1", "debug.log"}));
  // A missing folder and an empty path give an empty list, not an exception.
  EXPECT_TRUE(LogArchiveExporter::findLogFiles(temp.filePath("missing")).empty());
  EXPECT_TRUE(LogArchiveExporter::findLogFiles(QString()).empty());
}

TEST_F(LogFolderTest, TheArchiveHoldsTheFilesBytesInAFolderMadeWithItsParents) {
  // None of these folders exists yet and the name is given without its ending, so the call must
  // make the parents and add .zip.
  const QString destination = temp.filePath("exports/2025/march");
  const LogArchiveResult result =
      LogArchiveExporter::writeArchive(LogArchiveExporter::findLogFiles(logs), destination, "logs");
  EXPECT_EQ(result.path, destination + "/logs.zip");
  EXPECT_EQ(result.bytes, QFileInfo(result.path).size());
  EXPECT_EQ(result.entryNames, (std::vector<QString>{"app.log", "app.log.1", "debug.log"}));

  // A separate program reads the archive back: -t tests the entries against their checksums and -p
  // prints the bytes of one entry. The test therefore needs unzip on the machine.
  QProcess unzip;
  unzip.start("unzip", {"-t", result.path});
  ASSERT_TRUE(unzip.waitForFinished(30000));
  EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();
  unzip.start("unzip", {"-p", result.path, "app.log"});
  ASSERT_TRUE(unzip.waitForFinished(30000));
  EXPECT_EQ(unzip.readAllStandardOutput(), QByteArray("latest lines\n"));
}

TEST_F(LogFolderTest, ALinkSlippedIntoTheListIsRefused) {
  std::vector<QString> files = LogArchiveExporter::findLogFiles(logs);
  // findLogFiles leaves this link out, so it is added by hand to reach the check in writeArchive
  // itself. The good files ahead of it must not end up in a partial archive.
  files.push_back(logs + "/outside.log");
  EXPECT_THROW(LogArchiveExporter::writeArchive(files, temp.filePath("out"), "logs.zip"), Exception);
  EXPECT_FALSE(QFileInfo::exists(temp.filePath("out/logs.zip")));
}

TEST_F(LogFolderTest, AnInvalidNameIsRefusedBeforeAnythingIsWritten) {
  try {
    LogArchiveExporter::writeArchive(LogArchiveExporter::findLogFiles(logs), temp.filePath("out"), "../escape");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "Invalid file name");
  }
  EXPECT_FALSE(QFileInfo::exists(temp.filePath("out")));
}

// A destination that cannot take the archive (the file size limit stands for a full disk):
// the older archive of that name stays as it was and no partial file is left.
TEST_F(LogFolderTest, AFailedWriteKeepsTheOlderArchive) {
  const QString destination = temp.filePath("out");
  QDir().mkpath(destination);
  kvtest::writeFileBytes(destination + "/logs.zip", "older archive");
  // The numbers vary so that the compressed text still exceeds the 512 bytes allowed below; a
  // short log could fit, and the write would then succeed.
  QByteArray big;
  for (int i = 0; i < 4000; ++i) big += QByteArray::number(i * 7919) + " random-ish\n";
  kvtest::writeFileBytes(logs + "/app.log", big);

  // Crossing the limit raises this signal, which would end the test process; when it is ignored,
  // the write returns an error instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without special rights.
  rlimit small = previous;
  small.rlim_cur = 512;
  setrlimit(RLIMIT_FSIZE, &small);
  bool failed = false;
  try {
    LogArchiveExporter::writeArchive(LogArchiveExporter::findLogFiles(logs), destination, "logs.zip");
  } catch (const Exception& e) {
    failed = true;
    EXPECT_NE(e.message().find("Cannot write"), std::string::npos) << e.message();
  }
  // The limit holds for the whole process, so it is lifted before the checks; otherwise later
  // writes of other tests could fail too.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_TRUE(failed);
  EXPECT_EQ(kvtest::readFileBytes(destination + "/logs.zip"), QByteArray("older archive"));
  // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
  EXPECT_EQ(QDir(destination).entryList(QDir::Files | QDir::Hidden), QStringList{"logs.zip"});
}

}  // namespace
}  // namespace kv
