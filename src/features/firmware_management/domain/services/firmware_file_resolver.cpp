/*
 * Turns a chosen release or a picked path into a firmware file on disk, together with a note of
 * where it came from. resolveFirmwareFile picks the route by mode: a local path is checked, an
 * online release is downloaded, and an offline one is copied from the assets to a temporary
 * folder. A failed download falls back to the assets. Failures on these routes are logged and
 * returned as nullopt, and the file work that might block is awaited on a pool thread.
 */
#include "features/firmware_management/domain/services/firmware_file_resolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/platform/bounded_file_work.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/asset_paths.h"
#include "core/utils/atomic_file_writer.h"
#include "core/utils/firmware_paths.h"
#include "core/utils/run_temporary_folder.h"
#include "features/firmware_management/domain/usecases/download_firmware_usecase.h"
#include "features/firmware_management/domain/utils/firmware_file_name.h"

namespace kv {

// The empty text is reached only by a value outside the three enumerators.
const char* firmwareSourceLogText(FirmwareFileSource source) {
  switch (source) {
    case FirmwareFileSource::localFile:
      return "Using local firmware file";
    case FirmwareFileSource::downloadedFromUrl:
      return "Using downloaded firmware";
    case FirmwareFileSource::assetFile:
      return "Using offline firmware from assets";
  }
  return "";
}

namespace {

constexpr const char* kTag = "FirmwareFileResolver";
// Shared by the ravn and sensor kinds; their files lie one level deeper, in a folder for each
// product.
constexpr const char* kSensorAssetFolder = "isp_firmware";

// "M-C" gives "M" and "M" stays as it is, so both names lead to the same asset folder.
std::string withoutColourSuffix(const std::string& module) {
  if (module.size() >= 2 && module.compare(module.size() - 2, 2, "-C") == 0) return module.substr(0, module.size() - 2);
  return module;
}

}  // namespace

FirmwareFileResolver::FirmwareFileResolver(std::shared_ptr<DownloadFirmwareUseCase> downloadFirmware)
    : FirmwareFileResolver(std::move(downloadFirmware), Options{}) {}

FirmwareFileResolver::FirmwareFileResolver(std::shared_ptr<DownloadFirmwareUseCase> downloadFirmware, Options options)
    : downloadFirmware_(std::move(downloadFirmware)), options_(std::move(options)) {
  // Only options left unset get a default, so a caller can replace one and keep the others. After
  // this the two functions are set, and later code calls them without a test.
  if (options_.assetRoot.isEmpty()) options_.assetRoot = AssetPaths::root();
  if (!options_.downloadTarget)
    options_.downloadTarget = [](const QString& name) { return FirmwarePaths::getFirmwareFilePath(name); };
  if (!options_.temporaryFolder) options_.temporaryFolder = [] { return RunTemporaryFolder::path(); };
}

// The parameters are taken by value because the coroutine outlives the call expression: its frame
// keeps its own copies across the awaits.
QCoro::Task<std::optional<FirmwareFileResult>> FirmwareFileResolver::resolveFirmwareFile(
    std::optional<FirmwareItemEntity> firmware, FirmwareType firmwareType, std::optional<std::string> localFilePath,
    FirmwareUpdateMode mode, std::optional<std::string> sensorModule, std::string logTag) {
  switch (mode) {
    case FirmwareUpdateMode::local: {
      auto resolving = resolveLocalFile(localFilePath, logTag);
      co_return co_await std::move(resolving);
    }
    case FirmwareUpdateMode::online: {
      auto pending = resolveOnlineFile(firmware, logTag);
      auto result = co_await std::move(pending);
      // Without a release the offline route would fail as well and only log a second error, so it
      // is not tried.
      if (result || !firmware) co_return result;
      devLogInfo("Online mode failed, falling back to offline mode", logTag);
      auto resolving = resolveOfflineFile(firmware, firmwareType, sensorModule, logTag);
      std::optional<FirmwareFileResult> bundled = co_await std::move(resolving);
      // Logged as a warning because the user asked for the online file. The result's source is
      // assetFile, so the caller can also see that the bundled copy was used.
      if (bundled) {
        devLogWarning(
            "Using the bundled copy of firmware version " + firmware->version + " in place of the failed download",
            logTag);
      }
      co_return bundled;
    }
    case FirmwareUpdateMode::offline:
      // Leaves the switch for the shared code below, so the coroutine ends with a returned value
      // on this path too.
      break;
  }
  auto bundled = resolveOfflineFile(firmware, firmwareType, sensorModule, logTag);
  co_return co_await std::move(bundled);
}

QCoro::Task<std::optional<FirmwareFileResult>> FirmwareFileResolver::resolveLocalFile(
    std::optional<std::string> localFilePath, std::string logTag) const {
  // A missing path and an empty one are treated alike, before the file system is touched.
  if (!localFilePath || localFilePath->empty()) {
    devLogError("Local file path is required for local mode", logTag);
    co_return std::nullopt;
  }
  devLogInfo("Using local firmware file: " + *localFilePath, logTag);
  // Looked at on a pool thread: the picked file may be on a file system that does not answer.
  const QString path = QString::fromStdString(*localFilePath);
  auto looking = runFileWork(path, [path] { return QFileInfo::exists(path); });
  const FileWorkResult<bool> found = co_await std::move(looking);
  // A left result means the check itself failed, which is logged apart from a check that ran and
  // found no file.
  if (found.isLeft()) {
    devLogError("Local firmware file not readable: " + found.leftValue().message(), logTag);
    co_return std::nullopt;
  }
  // The picked file is used where it lies; unlike an asset, it is not copied.
  if (found.rightValue()) co_return FirmwareFileResult{*localFilePath, FirmwareFileSource::localFile};
  devLogError("Local firmware file not found: " + *localFilePath, logTag);
  co_return std::nullopt;
}

QCoro::Task<std::optional<FirmwareFileResult>> FirmwareFileResolver::resolveOnlineFile(
    std::optional<FirmwareItemEntity> firmware, std::string logTag) {
  if (!firmware) {
    devLogError("Firmware entity is required for online mode", logTag);
    co_return std::nullopt;
  }
  try {
    devLogInfo("Attempting to download firmware from URL", logTag);
    const std::optional<std::string> fileName = extractFileNameFromUrl(firmware->url, logTag);
    // extractFileNameFromUrl has already logged the reason.
    if (!fileName) co_return std::nullopt;
    // The check that follows compares the last path segment with the name. A name such as
    // "a/b.img" would give "b.img" there, differ from the whole name and be refused before
    // anything is downloaded.
    const QString target = options_.downloadTarget(QString::fromStdString(*fileName));
    // The name is one safe path segment, so the target is that entry of the firmware folder.
    if (QFileInfo(target).fileName().toStdString() != *fileName) {
      devLogError("Unsafe firmware file name in URL: " + firmware->url, logTag);
      co_return std::nullopt;
    }
    devLogInfo("Downloading firmware to: " + target.toStdString(), logTag);
    // A separate string, because it is moved into the call while `target` is still needed for the
    // result.
    std::string targetPath = target.toStdString();
    auto pending = downloadFirmware_->call(*firmware, std::move(targetPath));
    const auto downloaded = co_await std::move(pending);
    if (downloaded.isRight()) {
      devLogInfo("Firmware downloaded successfully", logTag);
      co_return FirmwareFileResult{target.toStdString(), FirmwareFileSource::downloadedFromUrl};
    }
    devLogWarning("Download failed: " + downloaded.leftValue().message(), logTag);
    // An empty result, not an exception, is what makes resolveFirmwareFile try the bundled copy.
    co_return std::nullopt;
  } catch (...) {
    // Raised errors end like a failed download, so they lead to the same fallback.
    devLogError("Download error: " + errorText(std::current_exception()), logTag);
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<FirmwareFileResult>> FirmwareFileResolver::resolveOfflineFile(
    std::optional<FirmwareItemEntity> firmware, FirmwareType firmwareType, std::optional<std::string> sensorModule,
    std::string logTag) const {
  if (!firmware) {
    devLogError("Firmware entity is required for offline mode", logTag);
    co_return std::nullopt;
  }
  devLogInfo("Attempting to use firmware from assets", logTag);
  // Three steps that each need the one before: a file name from the URL, an asset of that name,
  // and a copy of it. Whichever fails, control drops to the shared error below.
  if (const auto fileName = extractFileNameFromUrl(firmware->url, logTag)) {
    if (const auto assetPath = getAssetFirmwarePath(*fileName, firmwareType, sensorModule)) {
      auto copying = copyAssetToTemp(*assetPath, *fileName);
      const std::optional<QString> copy = co_await std::move(copying);
      if (copy) {
        devLogInfo("Using firmware from assets: " + assetPath->toStdString(), logTag);
        // The path is that of the temporary copy, while the log line above names the asset it was
        // made from.
        const FirmwareFileResult result{copy->toStdString(), FirmwareFileSource::assetFile};
        co_return result;
      }
    }
  }
  devLogError("Failed to resolve firmware file from assets", logTag);
  co_return std::nullopt;
}

// Gives the path relative to the asset root, or nullopt when there is no such readable file. With
// the file name "f.img", uvcQor gives "assets/firmware/uvc_qor_firmware/f.img", and sensor with
// the module "M-C" gives "assets/firmware/isp_firmware/M/f.img".
std::optional<QString> FirmwareFileResolver::getAssetFirmwarePath(
    const std::string& fileName, FirmwareType firmwareType, const std::optional<std::string>& sensorModule) const {
  try {
    QString folder;
    if (isUvcFirmware(firmwareType)) {
      folder = QString::fromStdString(catalogueKey(firmwareType));
    } else {
      // Only the sensor kinds need the module, since the UVC folder follows from the firmware type
      // alone.
      if (!sensorModule || sensorModule->empty()) {
        devLogError("Sensor module is required for ISP/RAVN firmware offline mode", kTag);
        return std::nullopt;
      }
      const std::string product = withoutColourSuffix(*sensorModule);
      // The product becomes a folder in the path, so it is checked after the suffix is removed, in
      // the form in which it is used.
      if (!isSafeFileName(product)) {
        devLogError("Unsafe sensor module in asset path: " + *sensorModule, kTag);
        return std::nullopt;
      }
      folder = QString(kSensorAssetFolder) + '/' + QString::fromStdString(product);
    }
    const QString assetPath = "assets/firmware/" + folder + '/' + QString::fromStdString(fileName);
    QFile asset(options_.assetRoot + '/' + assetPath);
    // Opened rather than only looked for, so a file that exists but cannot be read is turned down
    // here as well. The file closes when `asset` goes out of scope.
    if (!asset.open(QIODevice::ReadOnly)) {
      devLogInfo("Asset not found: " + assetPath.toStdString() + " (error: " + asset.errorString().toStdString() + ")",
                 kTag);
      return std::nullopt;
    }
    devLogInfo("Found firmware asset: " + assetPath.toStdString(), kTag);
    return assetPath;
  } catch (...) {
    devLogError("Error getting asset firmware path: " + errorText(std::current_exception()), kTag);
    return std::nullopt;
  }
}

// Copies the asset under its own file name into the temporary folder and gives the full path of
// the copy, or nullopt after logging the error.
QCoro::Task<std::optional<QString>> FirmwareFileResolver::copyAssetToTemp(QString assetPath,
                                                                          std::string fileName) const {
  // Carries the outcome back from the pool thread: on success the path is set and the error stays
  // empty, on failure the other way round.
  struct Copied {
    QString path;
    std::string error;
  };
  // On a pool thread: the temporary folder may be on a file system that does not answer.
  const QString source = options_.assetRoot + '/' + assetPath;
  // Copied out of options_ so that the work captures its own values and not `this`; it then does
  // not depend on the resolver while it runs.
  const std::function<QString()> temporaryFolder = options_.temporaryFolder;
  try {
    auto copying = runFileWork(QDir::tempPath(), [source, temporaryFolder, fileName]() {
      Copied copied;
      try {
        QFile asset(source);
        if (!asset.open(QIODevice::ReadOnly)) throw Exception(asset.errorString().toStdString());
        // The whole file is held in memory between the read and the write.
        const QByteArray bytes = asset.readAll();
        const QString target = temporaryFolder() + '/' + QString::fromStdString(fileName);
        // A failed write is raised, so it reaches the same handler as a failed open.
        if (auto written = AtomicFileWriter::writeFile(target, bytes); written.isLeft()) {
          throw Exception(written.leftValue().message);
        }
        // Set only after the write has succeeded, so a path is not reported for a copy that was
        // not finished.
        copied.path = target;
      } catch (...) {
        // Caught inside the work and kept as text, so that the error travels back in the returned
        // value.
        copied.error = errorText(std::current_exception());
      }
      return copied;
    });
    const FileWorkResult<Copied> copied = co_await std::move(copying);
    // There are two levels of failure: a left result comes from the file work as a whole, an error
    // text from the copying inside it. Both are raised again here, so one handler logs them.
    if (copied.isLeft()) throw Exception(copied.leftValue().message());
    if (!copied.rightValue().error.empty()) throw Exception(copied.rightValue().error);
    const QString path = copied.rightValue().path;
    co_return path;
  } catch (...) {
    devLogError("Error copying asset to temp: " + errorText(std::current_exception()), kTag);
  }
  co_return std::nullopt;
}

std::optional<std::string> FirmwareFileResolver::extractFileNameFromUrl(const std::string& url,
                                                                        const std::string& logTag) const {
  auto name = firmwareFileNameFromUrl(url);
  // Logged here once for both the online and the offline route, under the caller's tag. In online
  // mode with the fallback the name is taken twice, so a refused URL is logged twice.
  if (!name) devLogError("Unsafe firmware file name in URL: " + url, logTag);
  return name;
}

}  // namespace kv
