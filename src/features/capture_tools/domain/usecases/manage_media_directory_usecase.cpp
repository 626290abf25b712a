#include "features/capture_tools/domain/usecases/manage_media_directory_usecase.h"

#include <filesystem>

#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "core/utils/platform_paths.h"

namespace kv {

namespace {

bool isFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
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
    if (auto stored = store->getString(kPreferenceKey); stored && isFolder(*stored)) {
      co_return success(*stored);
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
    if (!isFolder(path)) co_return failure<Unit>(ValidationFailure("Directory does not exist: " + path));
    auto store = openStore_();
    if (!store) throw Exception("Preference store is not available");
    auto written = store->setString(kPreferenceKey, path);
    if (written.isLeft()) throw Exception(written.leftValue().message);
    co_return success();
  } catch (...) {
    co_return failure<Unit>(CacheFailure("Failed to set media directory: " + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<std::string>> ManageMediaDirectoryUseCase::generateMediaFilePath(std::string folder) const {
  try {
    if (!isFolder(folder)) {
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      if (error || !isFolder(folder)) {
        const std::string reason = error ? error.message() : "not a folder";
        co_return failure<std::string>(CameraFailure("Failed to create directory: " + folder + " - " + reason));
      }
    }
    co_return success(firstFreeMediaPath(folder, videoFileStem(clock_()), std::string("avi")));
  } catch (...) {
    co_return failure<std::string>(
        CameraFailure("Failed to generate media file path: " + errorText(std::current_exception())));
  }
}

}  // namespace kv
