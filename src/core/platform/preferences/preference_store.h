#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/platform/either.h"

namespace kv {

// Why a preference operation failed.
struct PreferenceError {
  std::string message;
  bool operator==(const PreferenceError&) const = default;
};

// Persistent key-value store of strings, integers and booleans: one JSON object in a file,
// written atomically after every change. A corrupt or unreadable file is kept aside under a
// new name and the store starts empty. UI thread only.
class PreferenceStore {
 public:
  explicit PreferenceStore(QString filePath);

  // Reads the file. A missing file is an empty store; a bad file gives a failure and defaults.
  Either<PreferenceError, Unit> load();
  const QString& filePath() const { return filePath_; }

  std::optional<std::string> getString(const std::string& key) const;
  std::optional<int64_t> getInt(const std::string& key) const;
  std::optional<bool> getBool(const std::string& key) const;
  bool containsKey(const std::string& key) const;

  Either<PreferenceError, Unit> setString(const std::string& key, const std::string& value);
  Either<PreferenceError, Unit> setInt(const std::string& key, int64_t value);
  Either<PreferenceError, Unit> setBool(const std::string& key, bool value);
  Either<PreferenceError, Unit> remove(const std::string& key);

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
  Either<PreferenceError, Unit> set(const std::string& key, nlohmann::ordered_json value);
  Either<PreferenceError, Unit> save();
  // The path the file was renamed to, or none when it could not be renamed.
  std::optional<QString> keepAside();

  QString filePath_;
  nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
  std::optional<std::string> failWrites_;
  // Why nothing is stored: the file did not answer when it was loaded.
  std::optional<std::string> unavailable_;
};

}  // namespace kv
