/*
 * Reads a profile file, checks it step by step and hands the resulting entity to the repository,
 * which stores it. Everything up to the finished entity runs on a pool thread; the repository is
 * called only after the coroutine resumes, and only when every check has passed. Failures travel
 * as values, so the message made at the first failing step reaches the caller.
 */
#include "features/profile_management/domain/usecases/import_profile_use_case.h"

#include <QFileInfo>

#include "core/platform/bounded_file_work.h"
#include "core/platform/text_forms.h"
#include "core/utils/bounded_document_reader.h"
#include "core/utils/bounded_json.h"
#include "features/profile_management/data/models/profile_json_values.h"
#include "features/profile_management/data/models/profile_settings_model.h"

namespace kv {
namespace {

using Json = nlohmann::ordered_json;

// The imported profile, or the failure that ends the import.
Result<ProfileEntity> readProfileFile(const std::string& filePath) {
  const QString path = QString::fromStdString(filePath);
  if (!QFileInfo::exists(path)) return failure<ProfileEntity>(ProfileFailure("File does not exist: " + filePath));
  Either<std::string, QByteArray> read = BoundedDocumentReader::read(path);
  // This throw is caught by the worker lambda in call, which puts "Failed to import profile: "
  // before the reader's text.
  if (read.isLeft()) throw std::runtime_error(read.leftValue());
  const QByteArray bytes = std::move(read.rightValue());

  Json json;
  try {
    json = parseBoundedJson<Json>(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  } catch (const Json::parse_error& e) {
    return failure<ProfileEntity>(ProfileFailure(std::string("Invalid JSON format: ") + e.what()));
  }
  // A valid document need not be an object: a file holding [1] parses without error and is turned
  // away here, before any key is looked up.
  if (!json.is_object()) {
    return failure<ProfileEntity>(
        ProfileFailure("Invalid JSON format: the file holds " + profile_json::describe(json) + ", not an object"));
  }

  ProfileSettingsEntity settings;
  // A validation error already carries a full message and is passed on as it is; any other
  // exception gets a prefix that names the step.
  try {
    settings = ProfileSettingsModel::fromJsonWithValidation(json).toEntity();
  } catch (const ProfileValidationError& e) {
    return failure<ProfileEntity>(ProfileFailure(e.what()));
  } catch (...) {
    return failure<ProfileEntity>(ProfileFailure("Failed to parse profile: " + errorText(std::current_exception())));
  }
  const std::string name = profile_json::textOr(json, "ProfileName", "Imported Profile", "");
  return success(ProfileEntity{.profileName = name, .settings = std::move(settings)});
}

}  // namespace

QCoro::Task<Result<CameraProfileEntity>> ImportProfileUseCase::call(std::string filePath, std::string deviceName) {
  // The file is read and checked on a pool thread: the window never waits on it.
  const QString path = QString::fromStdString(filePath);
  auto reading = runFileWork(path, [filePath]() {
    // Exceptions become a failure value inside the worker, so a left result from runFileWork
    // stands for the file work itself and not for a bad profile.
    try {
      return readProfileFile(filePath);
    } catch (...) {
      return failure<ProfileEntity>(ProfileFailure("Failed to import profile: " + errorText(std::current_exception())));
    }
  });
  // Copied before the wait, so that nothing after it reads a member of this object, which may be
  // gone by then.
  const std::shared_ptr<ProfileRepository> repository = repository_;
  FileWorkResult<Result<ProfileEntity>> read = co_await std::move(reading);
  if (read.isLeft()) {
    co_return failure<CameraProfileEntity>(ProfileFailure("Failed to import profile: " + read.leftValue().message()));
  }
  Result<ProfileEntity> profile = std::move(read.rightValue());
  if (profile.isLeft()) co_return failure<CameraProfileEntity>(profile.leftValue());
  co_return co_await repository->importProfile(std::move(deviceName), std::move(profile.rightValue()));
}

}  // namespace kv
