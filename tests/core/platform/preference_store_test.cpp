#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/platform/preferences/preference_store.h"
#include "support/event_loop.h"
#include "support/file_bytes.h"
#include "support/full_disk.h"
#include "support/held_file_system.h"
#include "support/log_capture.h"
#include "support/started_task.h"
#include "support/temporary_home.h"

namespace {

TEST(PreferenceStoreTest, ValuesSurviveAReload) {
  QTemporaryDir dir;
  QString path = dir.path() + "/sub/prefs.json";
  kv::PreferenceStore store(path);
  EXPECT_TRUE(store.load().isRight());  // missing file: empty store
  EXPECT_TRUE(store.setString("selected_theme", "Ocean Blue").isRight());
  EXPECT_TRUE(store.setInt("grid_type_preference", 2).isRight());
  EXPECT_TRUE(store.setBool("show_camera_selection_dialog", false).isRight());

  kv::PreferenceStore reloaded(path);
  ASSERT_TRUE(reloaded.load().isRight());
  EXPECT_EQ(reloaded.getString("selected_theme"), "Ocean Blue");
  EXPECT_EQ(reloaded.getInt("grid_type_preference"), 2);
  EXPECT_EQ(reloaded.getBool("show_camera_selection_dialog"), false);
  EXPECT_EQ(reloaded.getString("grid_type_preference"), std::nullopt);  // wrong type reads as absent
  EXPECT_TRUE(reloaded.remove("selected_theme").isRight());
  EXPECT_FALSE(reloaded.containsKey("selected_theme"));
}

TEST(PreferenceStoreTest, TheApplicationsStoreIsLoadedOffTheWindowThreadAndOneThatDoesNotAnswerIsNeverOverwritten) {
  kvtest::TemporaryHome home;
  const QString path = kv::PreferenceStore::defaultFilePath();
  QDir().mkpath(QFileInfo(path).path());
  kvtest::writeFileBytes(path, R"({"selected_theme": "Dream Purple"})");
  kvtest::run(kv::PreferenceStore::loadInstance());
  EXPECT_EQ(kv::PreferenceStore::instance()->getString("selected_theme"), "Dream Purple");

  kvtest::LogCapture log;
  {
    kvtest::HeldFileSystem held({path});
    kvtest::StartedTask<bool> loading([]() -> QCoro::Task<bool> {
      co_await kv::PreferenceStore::loadInstance();
      co_return true;
    }());
    ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
    EXPECT_FALSE(held.touchedOnWindowThread());
    kv::expireFileWorkForTesting();
    ASSERT_TRUE(loading.waitDone());
  }
  auto store = kv::PreferenceStore::instance();
  const std::string timeOut = path.toStdString() + ": the file system did not answer within 10 s";
  EXPECT_FALSE(store->containsKey("selected_theme"));
  EXPECT_TRUE(log.contains("Preferences not loaded, defaults are used and changes are not stored: " + timeOut));
  auto written = store->setString("selected_theme", "Mountain Green");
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
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.bytes);
    }
    kvtest::LogCapture log;
    kv::PreferenceStore store(path);
    auto result = store.load();
    ASSERT_TRUE(result.isLeft());
    EXPECT_FALSE(store.getString("selected_theme").has_value());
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
    EXPECT_EQ(line.rfind("Failed to read preferences " + path.toStdString() + ": ", 0), 0u) << line;
    EXPECT_NE(line.find("(the file was kept as " + keptPath.toStdString() + ")"), std::string::npos) << line;
    EXPECT_EQ(result.leftValue().message, line);
    EXPECT_TRUE(store.setString("k", "v").isRight());
  }
}

TEST(PreferenceStoreTest, FailedWriteSaysWhyAndKeepsTheValueInMemory) {
  QTemporaryDir dir;
  kv::PreferenceStore store(dir.path() + "/prefs.json");
  store.setWriteFailureForTesting("disk full");
  auto result = store.setString("k", "v");
  ASSERT_TRUE(result.isLeft());
  EXPECT_EQ(result.leftValue().message, "disk full");
  EXPECT_EQ(store.getString("k"), "v");
}

TEST(PreferenceStoreTest, ASaveOnAFullDiskFailsAndKeepsTheStoredFile) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/prefs.json";
  kv::PreferenceStore store(path);
  ASSERT_TRUE(store.setString("selected_theme", "Forest Green").isRight());
  const QByteArray stored = kvtest::readFileBytes(path);
  ASSERT_FALSE(stored.isEmpty());

  {
    kvtest::ScopedFullDisk fullDisk;
    ASSERT_TRUE(fullDisk.active());
    auto result = store.setString("selected_theme", "Ocean Blue");
    EXPECT_TRUE(result.isLeft()) << "a save on a full disk reported success";
    if (result.isLeft()) {
      EXPECT_EQ(result.leftValue().message,
                "Cannot write preferences file " + path.toStdString() + ": " + kvtest::ScopedFullDisk::reason());
    }
    EXPECT_EQ(store.getString("selected_theme"), "Ocean Blue");
  }
  EXPECT_EQ(kvtest::readFileBytes(path), stored);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"prefs.json"});
  kv::PreferenceStore reloaded(path);
  ASSERT_TRUE(reloaded.load().isRight());
  EXPECT_EQ(reloaded.getString("selected_theme"), "Forest Green");
}

}  // namespace
