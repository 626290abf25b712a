#include "features/capture_tools/domain/usecases/manage_media_directory_usecase.h"

#include <filesystem>

#include "core/platform/bounded_file_work.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "core/utils/platform_paths.h"

namespace kv {

namespace {

bool isFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// A new video file path in `folder`, made with its parents when missing; blocks on the file system.
Result<std::string> freeVideoPath(const std::string& folder, const std::string& stem) {
  if (!isFolder(folder)) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !isFolder(folder)) {
      const std::string reason = error ? error.message() : "not a folder";
      return failure<std::string>(CameraFailure("Failed to create directory: " + folder + " - " + reason));
    }
  }
  return success(firstFreeMediaPath(folder, stem, std::string("avi")));
}

}  // namespace

ManageMediaDirectoryUseCase::ManageMediaDirectoryUseCase()
    : ManageMediaDirectoryUseCase(defaultPreferenceStoreOpener(), &PlatformPaths::getDefaultMediaDirectoryPath,
                                  systemMediaClock()) {}

ManageMediaDirectoryUseCase::ManageMediaDirectoryUseCase(PreferenceStoreOpener openStore,
                                                         DefaultDirectory defaultDirectory, MediaClock clock)
    : openStore_(std::move(openStore)), defaultDirectory_(std::move(defaultDirectory)), clock_(std::move(clock)) {}

QCoro::Task<Result<std::string>> ManageMediaDirectoryUseCase::getCurrentDirectory() const {
  try {
    auto store = openStore_();
    if (!store) throw Exception("Preference store is not available");
    if (const std::optional<std::string> stored = store->getString(kPreferenceKey)) {
      // Looked at on a pool thread: the folder may be on a file system that does not answer.
      const std::string folder = *stored;
      auto looking = runFileWork(QString::fromStdString(folder), [folder] { return isFolder(folder); });
      const FileWorkResult<bool> found = co_await std::move(looking);
      if (found.isLeft()) {
        co_return failure<std::string>(CacheFailure("Failed to get media directory: " + found.leftValue().message()));
      }
      if (found.rightValue()) co_return success(folder);
    }
    std::string fallback;
    try {
      fallback = defaultDirectory_().toStdString();
    } catch (...) {
      fallback.clear();
    }
    if (fallback.empty()) fallback = "/tmp";
    co_return success(fallback);
  } catch (...) {
    co_return failure<std::string>(
        CacheFailure("Failed to get media directory: " + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<Unit>> ManageMediaDirectoryUseCase::setDirectory(std::string path) const {
  try {
    auto looking = runFileWork(QString::fromStdString(path), [path] { return isFolder(path); });
    const FileWorkResult<bool> found = co_await std::move(looking);
    if (found.isLeft()) {
      co_return failure<Unit>(CacheFailure("Failed to set media directory: " + found.leftValue().message()));
    }
    if (!found.rightValue()) co_return failure<Unit>(ValidationFailure("Directory does not exist: " + path));
    auto store = openStore_();
    if (!store) throw Exception("Preference store is not available");
    auto saving = store->setString(kPreferenceKey, path);
    const Either<PreferenceError, Unit> written = co_await std::move(saving);
    if (written.isLeft()) throw Exception(written.leftValue().message);
    co_return success();
  } catch (...) {
    co_return failure<Unit>(CacheFailure("Failed to set media directory: " + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<std::string>> ManageMediaDirectoryUseCase::generateMediaFilePath(std::string folder) const {
  try {
    const std::string stem = videoFileStem(clock_());
    auto naming = runFileWork(QString::fromStdString(folder), [folder, stem] { return freeVideoPath(folder, stem); });
    FileWorkResult<Result<std::string>> named = co_await std::move(naming);
    if (named.isLeft()) {
      co_return failure<std::string>(
          CameraFailure("Failed to generate media file path: " + named.leftValue().message()));
    }
    co_return std::move(named.rightValue());
  } catch (...) {
    co_return failure<std::string>(
        CameraFailure("Failed to generate media file path: " + errorText(std::current_exception())));
  }
}

}  // namespace kv
