#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "features/profile_management/data/models/profile_store_object.h"

namespace kv {

// The profile store file: one JSON object of device name to profile set. Every operation raises
// CacheException with a readable message when it fails. The operations block on the file system:
// they run on a pool thread, one at a time.
class ProfileLocalDataSource {
 public:
  virtual ~ProfileLocalDataSource() = default;
  // The file's path for messages, found without touching the file system.
  virtual QString location() const = 0;
  // The file's object; a new or blank file reads as {} (and is not rewritten). A file that is
  // not UTF-8, not JSON or not an object is moved aside (the message names the kept file), so
  // the next read starts from an empty store.
  virtual ProfileStoreObject readProfiles() = 0;
  // Replaces the file's content with the object, indented by two spaces, atomically.
  virtual void writeProfiles(const ProfileStoreObject& profiles) = 0;
  // Writes "{}" when there is no file.
  virtual void ensureProfilesFileExists() = 0;
};

// The file is read on every call; the object last read or written is kept with the file's bytes,
// so that unchanged bytes need no new decoding and unchanged entries no new encoding.
class ProfileLocalDataSourceImpl : public ProfileLocalDataSource {
 public:
  // Gives the file's path on every use; by default the profile store path of the platform.
  using PathProvider = std::function<QString()>;
  explicit ProfileLocalDataSourceImpl(PathProvider filePath = PathProvider());

  QString location() const override;
  ProfileStoreObject readProfiles() override;
  void writeProfiles(const ProfileStoreObject& profiles) override;
  void ensureProfilesFileExists() override;

  // Test hook: every later write stops halfway and fails with this message (until cleared).
  void setWriteFailureForTesting(std::optional<std::string> message) { failWrites_ = std::move(message); }

 private:
  QString profilesFilePath() const;
  void ensureFileExists(const QString& path);
  // Keeps an unusable file under a new name; that name, or none when the move failed.
  std::optional<QString> keepAside(const QString& path);

  void remember(const QString& path, QByteArray bytes, const ProfileStoreObject& store);

  PathProvider filePath_;
  std::optional<std::string> failWrites_;
  // The file's path and bytes when it was last read or written, and their object.
  QString knownPath_;
  QByteArray knownBytes_;
  ProfileStoreObject knownStore_;
};

}  // namespace kv
