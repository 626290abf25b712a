#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/firmware_management/domain/entities/firmware_item_entity.h"
#include "features/firmware_management/domain/entities/firmware_type.h"
#include "features/firmware_management/domain/entities/firmware_update_enums.h"

namespace kv {

class DownloadFirmwareUseCase;

// The firmware file an update writes, and where it came from.
struct FirmwareFileResult {
  std::string filePath;
  FirmwareFileSource source = FirmwareFileSource::localFile;
  bool operator==(const FirmwareFileResult&) const = default;
};

// The update flows' log line for a file's source: "Using local firmware file", ...
const char* firmwareSourceLogText(FirmwareFileSource source);

// Finds the file for a firmware write: the file the user picked (local), a fresh download into
// the firmware folder (online, falling back to the assets when it fails), or a copy of the
// release's asset in the run's private temporary folder (offline). A release whose URL names no
// safe file is refused. Never raises: every failure is logged and gives none.
class FirmwareFileResolver {
 public:
  struct Options {
    QString assetRoot{};                                      // AssetPaths::root() when empty
    std::function<QString(const QString&)> downloadTarget{};  // FirmwarePaths::getFirmwareFilePath when empty
    std::function<QString()> temporaryFolder{};               // RunTemporaryFolder::path when empty
  };

  explicit FirmwareFileResolver(std::shared_ptr<DownloadFirmwareUseCase> downloadFirmware);
  FirmwareFileResolver(std::shared_ptr<DownloadFirmwareUseCase> downloadFirmware, Options options);

  // `logTag` is the caller's class name, the tag of this call's log lines.
  QCoro::Task<std::optional<FirmwareFileResult>> resolveFirmwareFile(
      std::optional<FirmwareItemEntity> firmware, FirmwareType firmwareType, std::optional<std::string> localFilePath,
      FirmwareUpdateMode mode, std::optional<std::string> sensorModule, std::string logTag);

 private:
  QCoro::Task<std::optional<FirmwareFileResult>> resolveLocalFile(std::optional<std::string> localFilePath,
                                                                  std::string logTag) const;
  QCoro::Task<std::optional<FirmwareFileResult>> resolveOnlineFile(std::optional<FirmwareItemEntity> firmware,
                                                                   std::string logTag);
  QCoro::Task<std::optional<FirmwareFileResult>> resolveOfflineFile(std::optional<FirmwareItemEntity> firmware,
                                                                    FirmwareType firmwareType,
                                                                    std::optional<std::string> sensorModule,
                                                                    std::string logTag) const;
  // "assets/firmware/<kind folder>/<file name>" when that asset is there.
  std::optional<QString> getAssetFirmwarePath(const std::string& fileName, FirmwareType firmwareType,
                                              const std::optional<std::string>& sensorModule) const;
  // Copied on a pool thread, within the file work time limit.
  QCoro::Task<std::optional<QString>> copyAssetToTemp(QString assetPath, std::string fileName) const;
  std::optional<std::string> extractFileNameFromUrl(const std::string& url, const std::string& logTag) const;

  std::shared_ptr<DownloadFirmwareUseCase> downloadFirmware_;
  Options options_;
};

}  // namespace kv
