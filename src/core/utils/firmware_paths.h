#pragma once

#include <QString>

namespace kv {

// The firmware download folder, <home>/.local/share/KoviraViewer/firmware, the same for both
// builds; its parts are joined with a single "/" as they are. Throws
// kv::Exception("HOME environment variable not found") when HOME is unset.
class FirmwarePaths {
 public:
  static QString getFirmwareDownloadPath();
  // The folder, created with its parents when missing (the folder itself owner only).
  static QString ensureFirmwareDownloadDirectory();
  // The folder + "/" + fileName, after ensuring the folder.
  static QString getFirmwareFilePath(const QString& fileName);
};

}  // namespace kv
