#include "features/capture_tools/domain/usecases/capture_image_usecase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "core/platform/async.h"
#include "core/platform/bounded_file_work.h"
#include "core/platform/text_forms.h"
#include "core/utils/atomic_file_writer.h"
#include "core/utils/system_error_text.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/domain/services/camera_streaming_service.h"
#include "image_capture/image_capture.h"

namespace kv {

namespace {

bool isCaptureExtension(const std::optional<std::string>& extension) {
  if (!extension) return false;
  std::string lower = *extension;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "bmp" || lower == "png" || lower == "jpg" || lower == "raw";
}

// Copies into a new hidden file in `folder`; 0 and its path in *made, or the errno.
int copyToStagedFile(const std::string& source, const std::string& folder, const std::string& stem, std::string* made) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  QByteArray staged;
  const int out = createUniqueFile(QByteArray::fromStdString(joinMediaPath(folder, "." + stem + ".")), 0644, &staged);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = 0;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    ssize_t done = 0;
    while (done < got) {
      const ssize_t written = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error = written < 0 ? errno : EIO;
        break;
      }
      done += written;
    }
    if (error) break;
  }
  if (::close(out) != 0 && !error && errno != EINTR) error = errno;
  ::close(in);
  if (error) {
    ::unlink(staged.constData());
    return error;
  }
  *made = staged.toStdString();
  return 0;
}

// Gives `from` the name `target` without replacing a file there: a hard link, or where the file
// system has none a rename that refuses to replace. 0 or the errno; *moved when `from` is gone.
int placeWithoutReplacing(const std::string& from, const std::string& target, bool* moved) {
  *moved = false;
  if (::link(from.c_str(), target.c_str()) == 0) return 0;
  const int linkError = errno;
  if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != ENOSYS) return linkError;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    *moved = true;
    return 0;
  }
  const int renameError = errno;
  if (renameError != EINVAL && renameError != ENOSYS) return renameError;
  // Neither: the name is looked at first.
  struct stat existing {};
  if (::lstat(target.c_str(), &existing) == 0) return EEXIST;
  if (::rename(from.c_str(), target.c_str()) != 0) return errno;
  *moved = true;
  return 0;
}

}  // namespace

std::vector<std::string> listCapturedImageFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return files;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto status = it->symlink_status(error);
    if (error) {
      error.clear();
      continue;
    }
    if (!std::filesystem::is_regular_file(status)) continue;
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.' || !isCaptureExtension(fileNameExtension(name))) continue;
    files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

Either<std::string, std::string> moveCapturedFile(const std::string& source, const std::string& folder,
                                                  const std::string& stem) {
  using Out = Either<std::string, std::string>;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Out::left(error.message());
  if (!std::filesystem::is_directory(folder, error)) return Out::left("Not a directory: " + folder);
  const auto extension = fileNameExtension(source);
  fileWorkStepReached(FileWorkStep::write, QString::fromStdString(folder));
  // The capture itself is linked into the folder; across file systems a copy of it is made in
  // the folder first (hidden) and then linked. Only the link (or rename) takes the new name.
  std::string staged;
  auto dropStaged = [&staged] {
    if (!staged.empty()) ::unlink(staged.c_str());
    staged.clear();
  };
  for (int n = 0;; ++n) {
    const std::string name = (n == 0 ? stem : stem + "_" + std::to_string(n)) + (extension ? "." + *extension : "");
    const std::string target = joinMediaPath(folder, name);
    int placeError = 0;
    {
      const FileWorkCommit claim(QString::fromStdString(target));
      if (!claim.claimed()) {
        dropStaged();
        return Out::left("The move was given up before the file was put in place");
      }
      const bool fromSource = staged.empty();
      bool moved = false;
      placeError = placeWithoutReplacing(fromSource ? source : staged, target, &moved);
      if (placeError == 0) {
        if (fromSource && moved) return Out::right(target);
        if (moved) staged.clear();
        dropStaged();
        if (::unlink(source.c_str()) != 0) {
          const int unlinkError = errno;
          ::unlink(target.c_str());
          return Out::left(systemErrorText(unlinkError));
        }
        return Out::right(target);
      }
    }
    if (placeError == EEXIST) continue;
    const bool linkable = placeError == ENOENT || placeError == EACCES || placeError == ENOTDIR;
    if (!staged.empty() || linkable) {
      dropStaged();
      return Out::left(systemErrorText(placeError));
    }
    // Another file system: the same name again with a copy made in the folder.
    if (const int copyError = copyToStagedFile(source, folder, stem, &staged); copyError != 0) {
      return Out::left(systemErrorText(copyError));
    }
    --n;
  }
}

CaptureImageUseCase::CaptureImageUseCase(std::shared_ptr<CameraStreamingService> streaming, Environment environment)
    : streaming_(std::move(streaming)), environment_(std::move(environment)) {
  if (!environment_.requestCapture) {
    environment_.requestCapture = [](std::string devicePath) {
      return CameraStreamManager::instance().captureImage(std::move(devicePath));
    };
  }
  if (!environment_.downloadDirectory)
    environment_.downloadDirectory = [] { return ImageCapture::getDownloadDirectory(); };
  if (!environment_.delay) environment_.delay = [](int ms) { return kv::delay(ms); };
  if (!environment_.clock) environment_.clock = systemMediaClock();
}

QCoro::Task<Result<std::string>> CaptureImageUseCase::call(CameraEntity camera, std::string targetFolder) const {
  const std::string devicePath = camera.devicePath();
  // Copies: the use case may be dropped while a snapshot runs.
  auto streaming = streaming_;
  Environment environment = environment_;
  try {
    if (!camera.isInitialized() || !camera.isOpen()) {
      co_return failure<std::string>(CameraFailure("Camera " + devicePath + " is not ready for capture"));
    }
    if (!streaming || !streaming->isStreaming(devicePath)) {
      co_return failure<std::string>(CameraFailure("Camera " + devicePath + " is not streaming"));
    }
    const std::string downloadFolder = co_await environment.downloadDirectory();
    const auto listed = listCapturedImageFiles(downloadFolder);
    const std::set<std::string> before(listed.begin(), listed.end());

    Result<Unit> requested = co_await environment.requestCapture(devicePath);
    if (requested.isLeft()) co_return failure<std::string>(requested.leftValue());

    int waited = 0;
    std::vector<std::string> fresh;
    for (int next = kFirstLookMs; waited < kGiveUpMs; next = kLookIntervalMs) {
      co_await environment.delay(next);
      waited += next;
      for (const auto& path : listCapturedImageFiles(downloadFolder)) {
        if (!before.count(path)) fresh.push_back(path);
      }
      if (!fresh.empty()) break;
    }
    if (fresh.empty()) {
      co_return failure<std::string>(
          CameraFailure("Capture failed - no image file was created. This may indicate a camera or system error."));
    }
    // Moved on a pool thread: the media folder may be on a file system that does not answer.
    const std::string source = fresh.front();
    const std::string stem = captureFileStem(environment.clock());
    auto moving = runFileWork(QString::fromStdString(targetFolder),
                              [source, targetFolder, stem] { return moveCapturedFile(source, targetFolder, stem); });
    const FileWorkResult<Either<std::string, std::string>> moved = co_await std::move(moving);
    if (moved.isLeft()) {
      co_return failure<std::string>(CameraFailure("Failed to move captured file: " + moved.leftValue().message()));
    }
    if (moved.rightValue().isLeft())
      co_return failure<std::string>(CameraFailure("Failed to move captured file: " + moved.rightValue().leftValue()));
    co_return success(moved.rightValue().rightValue());
  } catch (...) {
    co_return failure<std::string>(CameraFailure("Failed to capture image: " + errorText(std::current_exception())));
  }
}

}  // namespace kv
