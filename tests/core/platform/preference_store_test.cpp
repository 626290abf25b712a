/*
 * Checks the preference store, which keeps its values in memory and saves them as a JSON file. A
 * set call changes the value at once and returns a task that ends with the outcome of the write,
 * so after a failed save memory and file differ. File work runs off the window's thread under a
 * time limit; the tests hold it with HeldFileSystem and end the wait with
 * expireFileWorkForTesting. What was stored is judged by loading a second store from the same
 * path, as the first answers from memory. Tests of the shared instance use a temporary home and
 * clear the instance afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/platform/preferences/preference_store.h"
#include "core/utils/app_logger.h"
#include "core/utils/log_test_support.h"
#include "core/utils/platform_utils.h"
#include "support/event_loop.h"
#include "support/file_bytes.h"
#include "support/full_disk.h"
#include "support/held_file_system.h"
#include "support/log_capture.h"
#include "support/started_task.h"
#include "support/temporary_home.h"

namespace {

using Saved = kv::Either<kv::PreferenceError, kv::Unit>;

TEST(PreferenceStoreTest, ValuesSurviveAReload) {
  QTemporaryDir dir;
  // The directory "sub" does not exist yet, so the first save has to create it.
  QString path = dir.path() + "/sub/prefs.json";
  kv::PreferenceStore store(path);
  EXPECT_TRUE(store.load().isRight());  // missing file: empty store
  EXPECT_TRUE(kvtest::run(store.setString("selected_theme", "Ocean Blue")).isRight());
  EXPECT_TRUE(kvtest::run(store.setInt("grid_type_preference", 2)).isRight());
  EXPECT_TRUE(kvtest::run(store.setBool("show_camera_selection_dialog", false)).isRight());

  kv::PreferenceStore reloaded(path);
  ASSERT_TRUE(reloaded.load().isRight());
  EXPECT_EQ(reloaded.getString("selected_theme"), "Ocean Blue");
  EXPECT_EQ(reloaded.getInt("grid_type_preference"), 2);
  EXPECT_EQ(reloaded.getBool("show_camera_selection_dialog"), false);
  EXPECT_EQ(reloaded.getString("grid_type_preference"), std::nullopt);  // wrong type reads as absent
  EXPECT_TRUE(kvtest::run(reloaded.remove("selected_theme")).isRight());
  EXPECT_FALSE(reloaded.containsKey("selected_theme"));
}

TEST(PreferenceStoreTest, TheApplicationsStoreIsLoadedOffTheWindowThreadAndOneThatDoesNotAnswerIsNeverOverwritten) {
  // The home is replaced before the default path is asked for, so that the path lies inside it.
  kvtest::TemporaryHome home;
  const QString path = kv::PreferenceStore::defaultFilePath();
  QDir().mkpath(QFileInfo(path).path());
  kvtest::writeFileBytes(path, R"({"selected_theme": "Dream Purple"})");
  // This first load shows that the file can be read; the second one, below, differs only in that
  // the file system is held.
  kvtest::run(kv::PreferenceStore::loadInstance());
  EXPECT_EQ(kv::PreferenceStore::instance()->getString("selected_theme"), "Dream Purple");

  kvtest::LogCapture log;
  {
    kvtest::HeldFileSystem held({path});
    // The load is started without waiting for it, so the test can act while it hangs. The lambda
    // captures nothing, so the coroutine may outlive the temporary lambda object.
    kvtest::StartedTask<bool> loading([]() -> QCoro::Task<bool> {
      co_await kv::PreferenceStore::loadInstance();
      co_return true;
    }());
    // The read must have reached the held file system before the limit is made to expire,
    // otherwise there would be no wait to end.
    ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
    EXPECT_FALSE(held.touchedOnWindowThread());
    // Ends the wait now instead of after the 10 s that the message names.
    kv::expireFileWorkForTesting();
    ASSERT_TRUE(loading.waitDone());
  }
  auto store = kv::PreferenceStore::instance();
  const std::string timeOut = path.toStdString() + ": the file system did not answer within 10 s";
  EXPECT_FALSE(store->containsKey("selected_theme"));
  EXPECT_TRUE(log.contains("Preferences not loaded, defaults are used and changes are not stored: " + timeOut));
  // A store whose file was not read refuses to write, since saving the few values it holds would
  // wipe out those in the file. The error carries the reason of the failed load inside its own.
  auto written = kvtest::run(store->setString("selected_theme", "Mountain Green"));
  ASSERT_TRUE(written.isLeft());
  EXPECT_EQ(written.leftValue().message,
            "Cannot write preferences file " + path.toStdString() + ": it was not read (" + timeOut + ")");
  EXPECT_EQ(store->getString("selected_theme"), "Mountain Green") << "the change holds for this run";
  EXPECT_EQ(kvtest::readFileBytes(path), QByteArray(R"({"selected_theme": "Dream Purple"})"));
  kv::PreferenceStore::setInstance(nullptr);
}

TEST(PreferenceStoreTest, AnUnusableFileIsKeptAsideWithAWarningAndDefaultsAreUsed) {
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  // Each content fails for its own reason: the syntax, the type at the top, the bytes of a string,
  // and the depth. The last is well-formed JSON, 200 arrays inside each other, so only its nesting
  // can make it unusable.
  const Case cases[] = {
      {"not JSON", "{not json"},
      {"not an object", R"(["selected_theme", "Ocean Blue"])"},
      {"not UTF-8", "{\"selected_theme\": \"\xff\xfe\"}"},
      {"nested too deeply", "{\"selected_theme\": " + QByteArray(200, '[') + QByteArray(200, ']') + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.json";
    {
      // The block closes the file, which flushes the bytes to disk before the store reads them.
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.bytes);
    }
    // A new capture for each case keeps the count of one warning from including those of earlier
    // cases.
    kvtest::LogCapture log;
    kv::PreferenceStore store(path);
    auto result = store.load();
    ASSERT_TRUE(result.isLeft());
    EXPECT_FALSE(store.getString("selected_theme").has_value());
    // The end of the name is not fixed, so the file is found by pattern; exactly one may match.
    QStringList aside = QDir(dir.path()).entryList({"prefs.json.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    const QString keptPath = dir.path() + "/" + aside.first();
    QFile kept(keptPath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), c.bytes);

    // One warning names the file and where it was kept; the failure says the same.
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, kv::LogLevel::warning);
    EXPECT_EQ(entries[0].tag, "PreferenceStore");
    const std::string& line = entries[0].message;
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the line begins with this text.
    EXPECT_EQ(line.rfind("Failed to read preferences " + path.toStdString() + ": ", 0), 0u) << line;
    EXPECT_NE(line.find("(the file was kept as " + keptPath.toStdString() + ")"), std::string::npos) << line;
    EXPECT_EQ(result.leftValue().message, line);
    // Once the bad file is out of the way the store may write again, unlike after a read that
    // timed out.
    EXPECT_TRUE(kvtest::run(store.setString("k", "v")).isRight());
  }
}

TEST(PreferenceStoreTest, FailedWriteSaysWhyAndKeepsTheValueInMemory) {
  QTemporaryDir dir;
  kv::PreferenceStore store(dir.path() + "/prefs.json");
  // Makes the write fail with this text, which has to reach the caller unchanged.
  store.setWriteFailureForTesting("disk full");
  auto result = kvtest::run(store.setString("k", "v"));
  ASSERT_TRUE(result.isLeft());
  EXPECT_EQ(result.leftValue().message, "disk full");
  EXPECT_EQ(store.getString("k"), "v");
}

TEST(PreferenceStoreTest, ASaveOnAFullDiskFailsAndKeepsTheStoredFile) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/prefs.json";
  kv::PreferenceStore store(path);
  // A good save comes first, so that there is a stored file the failing save could damage.
  ASSERT_TRUE(kvtest::run(store.setString("selected_theme", "Forest Green")).isRight());
  const QByteArray stored = kvtest::readFileBytes(path);
  ASSERT_FALSE(stored.isEmpty());

  {
    // The disk is full only inside this block; the file is compared and reloaded after it ends.
    kvtest::ScopedFullDisk fullDisk;
    ASSERT_TRUE(fullDisk.active());
    auto result = kvtest::run(store.setString("selected_theme", "Ocean Blue"));
    EXPECT_TRUE(result.isLeft()) << "a save on a full disk reported success";
    // A missing error is reported above without ending the test, so leftValue is read only when
    // there is one.
    if (result.isLeft()) {
      EXPECT_EQ(result.leftValue().message,
                "Cannot write preferences file " + path.toStdString() + ": " + kvtest::ScopedFullDisk::reason());
    }
    EXPECT_EQ(store.getString("selected_theme"), "Ocean Blue");
  }
  EXPECT_EQ(kvtest::readFileBytes(path), stored);
  // Hidden entries are listed too, so a partly written temporary file left in the directory would
  // show up.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"prefs.json"});
  kv::PreferenceStore reloaded(path);
  ASSERT_TRUE(reloaded.load().isRight());
  EXPECT_EQ(reloaded.getString("selected_theme"), "Forest Green");
}

// A write that the file system holds: the window's thread goes on, each change holds in memory at
// once, and the changes made meanwhile are written by that one write, the latest values.
TEST(PreferenceStoreTest, AHeldWriteLeavesTheWindowThreadFreeAndWritesTheLatestValues) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/prefs.json";
  kv::PreferenceStore store(path);
  kvtest::HeldFileSystem held({path});
  kvtest::StartedTask<Saved> first(store.setString("selected_theme", "Dream Purple"));
  // The first write is known to be held before the next changes are made, so they really arrive
  // while it is under way.
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  EXPECT_FALSE(held.touchedOnWindowThread());
  EXPECT_EQ(store.getString("selected_theme"), "Dream Purple");

  kvtest::StartedTask<Saved> second(store.setString("selected_theme", "Mountain Green"));
  kvtest::StartedTask<Saved> third(store.setBool("show_camera_selection_dialog", false));
  kvtest::StartedTask<Saved> fourth(store.setString("selected_theme", "Ocean Blue"));
  EXPECT_EQ(store.getString("selected_theme"), "Ocean Blue");
  EXPECT_EQ(store.getBool("show_camera_selection_dialog"), false);
  EXPECT_FALSE(first.done());
  EXPECT_FALSE(fourth.done());
  EXPECT_EQ(held.operations(), 1) << "a write started before the one before it ended";
  EXPECT_FALSE(QFile::exists(path));

  held.release();
  // All four tasks must succeed although one write served them. The list holds pointers, so the
  // tasks are not copied.
  for (const auto* task : {&first, &second, &third, &fourth}) {
    ASSERT_TRUE(task->waitDone(30000));
    EXPECT_TRUE(task->value().isRight());
  }
  // The write held before it began took the values as they were when it began.
  EXPECT_EQ(held.operations(), 1) << "the changes made while the write was held did not join it";
  kv::PreferenceStore reloaded(path);
  ASSERT_TRUE(reloaded.load().isRight());
  EXPECT_EQ(reloaded.getString("selected_theme"), "Ocean Blue");
  EXPECT_EQ(reloaded.getBool("show_camera_selection_dialog"), false);
}

// A write that does not answer fails at its time limit, and so does the change queued behind it; a
// change once the file answers again writes every value.
TEST(PreferenceStoreTest, AWriteThatDoesNotAnswerFailsWithTheChangesBehindItAndALaterChangeStoresThemAll) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/prefs.json";
  kv::PreferenceStore store(path);
  {
    kvtest::HeldFileSystem held({path});
    kvtest::StartedTask<Saved> first(store.setString("selected_theme", "Dream Purple"));
    ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
    kvtest::StartedTask<Saved> second(store.setString("selected_theme", "Mountain Green"));
    // The second change waits behind the held write and has none of its own yet, so it ends with
    // the same error as the first.
    kv::expireFileWorkForTesting();
    const std::string timeOut = path.toStdString() + ": the file system did not answer within 10 s";
    for (const auto* task : {&first, &second}) {
      ASSERT_TRUE(task->waitDone());
      ASSERT_TRUE(task->value().isLeft());
      EXPECT_EQ(task->value().leftValue().message, timeOut);
    }
    EXPECT_EQ(store.getString("selected_theme"), "Mountain Green") << "the change holds for this run";
  }
  // The hold ended with the block above. This sets another key, yet the whole map is written, so
  // "Mountain Green", whose own save failed, reaches the file as well.
  ASSERT_TRUE(kvtest::run(store.setBool("show_camera_selection_dialog", true)).isRight());
  kv::PreferenceStore reloaded(path);
  ASSERT_TRUE(reloaded.load().isRight());
  EXPECT_EQ(reloaded.getString("selected_theme"), "Mountain Green");
  EXPECT_EQ(reloaded.getBool("show_camera_selection_dialog"), true);
}

// The application's file is read on a pool thread; a file set aside for a byte that is no UTF-8 is
// named in app.log all the same, the byte escaped.
TEST(PreferenceStoreTest, AFileSetAsideWhenTheApplicationLoadsIsNamedInTheLogFile) {
  kvtest::TemporaryHome home;
  kv::PlatformUtils::setElinuxBuildForTesting(false);
  kvtest::LoggerProbe probe;
  auto logger = std::make_unique<kv::AppLogger>(probe.options());
  // The shared instance is a plain pointer to a logger this test owns, so it is cleared before the
  // logger is destroyed.
  kv::AppLogger::setInstance(logger.get());
  // The logger is ready before the load, so that the warning about the file can reach app.log.
  kvtest::run(logger->initialize());
  const QString path = kv::PreferenceStore::defaultFilePath();
  QDir().mkpath(QFileInfo(path).path());
  kvtest::writeFileBytes(path, "{\"selected_theme\": \"\xff\"}");

  kvtest::run(kv::PreferenceStore::loadInstance());
  probe.tick();
  kv::AppLogger::setInstance(nullptr);
  kv::PreferenceStore::setInstance(nullptr);
  kv::PlatformUtils::setElinuxBuildForTesting(std::nullopt);

  const QStringList aside = QDir(QFileInfo(path).path()).entryList({"shared_preferences.json.corrupt-*"});
  ASSERT_EQ(aside.size(), 1);
  const QByteArray written = kvtest::readFileBytes(*logger->logDirectory() + "/app.log");
  const qsizetype line = written.indexOf("| Failed to read preferences " + path.toUtf8() + ": ");
  ASSERT_GE(line, 0) << written.toStdString();
  // Cuts out the one entry, up to its line break, so that text from other log lines cannot satisfy
  // the checks below.
  const QByteArray entry = written.mid(line, written.indexOf('\n', line) - line);
  EXPECT_TRUE(
      entry.contains("(the file was kept as " + QFileInfo(path).path().toUtf8() + "/" + aside.first().toUtf8() + ")"))
      << entry.toStdString();
  // The log holds the four characters \xFF in place of the byte; the raw byte would make the log
  // itself invalid UTF-8, which the next check rules out.
  EXPECT_TRUE(entry.contains("\\xFF")) << entry.toStdString();
  EXPECT_TRUE(QUtf8StringView(written).isValidUtf8());
}

}  // namespace
