#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/bounded_file_work.h"
#include "core/platform/either.h"

namespace kv {

// Why a preference operation failed.
struct PreferenceError {
  std::string message;
  bool operator==(const PreferenceError&) const = default;
};

// Persistent key-value store of strings, integers and booleans: one JSON object in a file,
// written atomically after every change. A corrupt or unreadable file is kept aside under a
// new name and the store starts empty. UI thread only, but for load().
class PreferenceStore {
 public:
  // The save of one change: it ends once the file holds the change (or a later one), or with why
  // it does not. The change itself is in effect from the call on; the task may be dropped.
  using Saving = QCoro::Task<Either<PreferenceError, Unit>>;

  explicit PreferenceStore(QString filePath);

  // Reads the file. A missing file is an empty store; a bad file gives a failure and defaults,
  // and a warning that names where the file was kept. Any one thread.
  Either<PreferenceError, Unit> load();
  const QString& filePath() const { return filePath_; }

  std::optional<std::string> getString(const std::string& key) const;
  std::optional<int64_t> getInt(const std::string& key) const;
  std::optional<bool> getBool(const std::string& key) const;
  bool containsKey(const std::string& key) const;

  // Each change holds in memory at once; the file is written on the file work pool, one save after
  // the other in the order of the changes, each within the file work time limit. Changes made
  // while a save waits for its turn join it, so the latest values win.
  Saving setString(const std::string& key, const std::string& value);
  Saving setInt(const std::string& key, int64_t value);
  Saving setBool(const std::string& key, bool value);
  Saving remove(const std::string& key);
  // Awaits the saves in their order: the first failure, else success.
  static Saving allSaved(std::vector<Saving> savings);

  // The store of the application (the per-application data folder), loaded on first use.
  static std::shared_ptr<PreferenceStore> instance();
  // Loads the application's store on a pool thread, with a time limit, and makes it the instance,
  // so that the window never waits on the file. When the file does not answer in time, the
  // instance starts with defaults and stores nothing (each change fails naming the file), so that
  // the user's file is not replaced by defaults.
  static QCoro::Task<> loadInstance();
  static void setInstance(std::shared_ptr<PreferenceStore> store);
  // "<HOME>/.local/share/KoviraViewer/shared_preferences.json".
  static QString defaultFilePath();

  // Test hook: the next writes fail with this message until cleared.
  void setWriteFailureForTesting(std::optional<std::string> message) { failWrites_ = std::move(message); }

 private:
  struct PendingSave;
  struct Loaded;

  Saving set(const std::string& key, nlohmann::ordered_json value);
  Saving save();
  static QCoro::Task<> runSave(FileWorkSequence saves, QString path, std::shared_ptr<PendingSave> pending);
  // load() without its warning, which the caller logs.
  Loaded read();
  // The path the file was renamed to, or none when it could not be renamed.
  std::optional<QString> keepAside();

  QString filePath_;
  nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
  std::optional<std::string> failWrites_;
  // Why nothing is stored: the file did not answer when it was loaded.
  std::optional<std::string> unavailable_;
  FileWorkSequence saves_;
  // The save that has not started yet, which later changes join.
  std::shared_ptr<PendingSave> queued_;
};

}  // namespace kv
