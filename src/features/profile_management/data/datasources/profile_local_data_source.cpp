/*
 * Reads and writes the profile store as one JSON file, turning failures of path, file and format
 * into CacheException. A read makes sure the file exists, loads its bytes and decodes them only if
 * they differ from those last seen. A write replaces the file atomically and then records the new
 * bytes with their object. The record is plain member state without a lock, so calls must not
 * overlap.
 */
#include "features/profile_management/data/datasources/profile_local_data_source.h"

#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>

#include "core/config/build_constants.h"
#include "core/errors/exceptions.h"
#include "core/platform/bounded_file_work.h"
#include "core/platform/text_forms.h"
#include "core/utils/atomic_file_writer.h"
#include "core/utils/bounded_json.h"
#include "core/utils/platform_paths.h"

namespace kv {
namespace {

using Json = nlohmann::ordered_json;

// Out of line, so that the message stays opaque to the optimiser (GCC 12 warns falsely otherwise).
[[noreturn, gnu::noinline]] void raiseCacheException(std::string message) { throw CacheException(std::move(message)); }

// Empty input counts as blank too.
bool isBlank(const QByteArray& bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

bool isUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  // Decoded just to make the decoder note errors; the text itself is not used.
  QString text = decoder.decode(bytes);
  return !decoder.hasError();
}

// Why the bytes are no profile store, or none when they hold a JSON object.
std::optional<std::string> unusableReason(const QByteArray& bytes, Json* decoded) {
  // Checked before parsing, so that wrong encoding gets its own message instead of a parser error.
  if (!isUtf8(bytes)) return "the file is not UTF-8 text";
  try {
    *decoded = parseBoundedJson<Json>(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  } catch (const Json::parse_error& e) {
    return std::string(e.what());
  }
  if (!decoded->is_object()) return "the file holds no JSON object";
  return std::nullopt;
}

// Writes the whole text to the path or nothing: the old file stays until the new one is complete.
void writeAtomically(const QString& path, const QByteArray& bytes, const std::optional<std::string>& injectedFailure) {
  AtomicFileWriter writer(path);
  FileWriteResult written = writer.open();
  // The simulated failure appends half the bytes (5 of 10) and cancels, so the path through an
  // interrupted write can be exercised.
  if (written.isRight() && injectedFailure) {
    writer.append(bytes.left(bytes.size() / 2));
    writer.cancel();
    throw std::runtime_error(*injectedFailure);
  }
  // Each step runs only if the one before succeeded, so the first error is the one thrown below.
  if (written.isRight()) written = writer.append(bytes);
  if (written.isRight()) written = writer.commit();
  if (written.isLeft()) throw std::runtime_error(written.leftValue().message);
}

}  // namespace

ProfileLocalDataSourceImpl::ProfileLocalDataSourceImpl(PathProvider filePath) : filePath_(std::move(filePath)) {}

QString ProfileLocalDataSourceImpl::profilesFilePath() const {
  try {
    return filePath_ ? filePath_() : PlatformPaths::getProfilesFilePath();
  } catch (...) {
    raiseCacheException("Failed to create profiles file: " + errorText(std::current_exception()));
  }
}

// Raises nothing: when the path cannot be built, the bare file name is still good enough for a
// message.
QString ProfileLocalDataSourceImpl::location() const {
  try {
    if (filePath_) return filePath_();
    return PlatformPaths::join({PlatformPaths::buildDirectoryPath(), build::kProfilesFileName});
  } catch (...) {
    return build::kProfilesFileName;
  }
}

void ProfileLocalDataSourceImpl::ensureProfilesFileExists() { ensureFileExists(profilesFilePath()); }

void ProfileLocalDataSourceImpl::ensureFileExists(const QString& path) {
  // An existing file is left as it is, even if it is blank.
  if (QFile::exists(path)) return;
  try {
    writeAtomically(path, "{}", std::nullopt);
  } catch (...) {
    raiseCacheException("Failed to create profiles file: " + errorText(std::current_exception()));
  }
}

ProfileStoreObject ProfileLocalDataSourceImpl::readProfiles() {
  // Asked for once, so that creating, reading and moving aside all concern the same file even if
  // the provider's answer changes.
  const QString path = profilesFilePath();
  ensureFileExists(path);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    raiseCacheException("Failed to read profiles: " + file.errorString().toStdString());
  }
  QByteArray bytes = file.readAll();
  // readAll() returns what it got before an error. Without this check a partly read file could
  // look corrupt and be moved aside.
  if (file.error() != QFileDevice::NoError) {
    raiseCacheException("Failed to read profiles: " + file.errorString().toStdString());
  }
  // Closed before a possible rename in keepAside(), which some platforms refuse for an open file.
  file.close();
  // The bytes are compared, not a timestamp, so a change made by another program is noticed.
  if (path == knownPath_ && bytes == knownBytes_) return knownStore_;
  if (isBlank(bytes)) return {};

  Json decoded;
  if (auto reason = unusableReason(bytes, &decoded)) {
    // After a successful move the next read creates a new "{}" file. If the move fails, the file
    // stays in place and the next read meets the same bytes again.
    if (auto kept = keepAside(path)) {
      raiseCacheException("Failed to read profiles: " + *reason + " (the file was kept as " + kept->toStdString() +
                          ")");
    }
    raiseCacheException("Failed to read profiles: " + *reason);
  }
  ProfileStoreObject store = ProfileStoreObject::fromJson(std::move(decoded));
  remember(path, std::move(bytes), store);
  return store;
}

void ProfileLocalDataSourceImpl::writeProfiles(const ProfileStoreObject& profiles) {
  try {
    const QString path = profilesFilePath();
    QByteArray bytes = QByteArray::fromStdString(profiles.dump());
    writeAtomically(path, bytes, failWrites_);
    // Recorded only after the commit; a failed write leaves the record of the previous content.
    remember(path, std::move(bytes), profiles);
  } catch (const CacheException&) {
    // An error from finding the path already has its full message, so it is passed on without a
    // second prefix.
    throw;
  } catch (...) {
    raiseCacheException("Failed to write profiles: " + errorText(std::current_exception()));
  }
}

void ProfileLocalDataSourceImpl::remember(const QString& path, QByteArray bytes, const ProfileStoreObject& store) {
  knownPath_ = path;
  knownBytes_ = std::move(bytes);
  knownStore_ = store;
}

std::optional<QString> ProfileLocalDataSourceImpl::keepAside(const QString& path) {
  // The milliseconds keep names apart: "p.json" becomes something like
  // "p.json.corrupt-20250102-030405-678".
  const QString aside = path + ".corrupt-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz");
  const FileWorkCommit claim(path);
  // The claim is held until the method returns, so it covers the rename. QFile::rename does not
  // overwrite, so an earlier kept file survives a clash of names.
  if (!claim.claimed() || !QFile::rename(path, aside)) return std::nullopt;
  return aside;
}

}  // namespace kv
