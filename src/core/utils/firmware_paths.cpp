/*
 * Derives the firmware folder from HOME and creates it on demand. Asking for the folder path
 * touches no disk, while asking for a file path goes through the step that ensures the folder, so
 * it can create directories and throw.
 */
#include "core/utils/firmware_paths.h"

#include <QFileInfo>
#include <filesystem>

#include "core/config/build_constants.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {
constexpr const char kTag[] = "FirmwarePaths";
}

QString FirmwarePaths::getFirmwareDownloadPath() {
  QString home = qEnvironmentVariable("HOME");
  // An empty HOME is treated like an unset one; otherwise the path would start at the file system
  // root.
  if (home.isEmpty()) throw Exception("HOME environment variable not found");
  QString path = home + '/' + build::kLocalFolder + '/' + build::kShareFolder + '/' + build::kDataFolderName + '/' +
                 build::kFirmwareFolderName;
  devLogInfo("FirmwarePaths: Firmware download path determined as: " + path.toStdString(), kTag);
  return path;
}

QString FirmwarePaths::ensureFirmwareDownloadDirectory() {
  QString path = getFirmwareDownloadPath();
  // An existing folder is returned as it is, with its permissions left alone; only a newly created
  // one gets them set below.
  if (QFileInfo(path).isDir()) {
    devLogInfo("FirmwarePaths: Directory already exists: " + path.toStdString(), kTag);
    return path;
  }
  devLogInfo("FirmwarePaths: Creating firmware directory: " + path.toStdString(), kTag);
  // This overload throws std::filesystem::filesystem_error on failure, so the lines below run only
  // once the folder exists.
  std::filesystem::create_directories(path.toStdString());
  // Downloaded firmware is for this user only.
  std::filesystem::permissions(path.toStdString(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  devLogInfo("FirmwarePaths: Directory created successfully", kTag);
  return path;
}

QString FirmwarePaths::getFirmwareFilePath(const QString& fileName) {
  return ensureFirmwareDownloadDirectory() + '/' + fileName;
}

}  // namespace kv
