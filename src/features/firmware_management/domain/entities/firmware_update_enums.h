#pragma once

#include <string>

namespace kv {

// Where an update takes its file: a file the user picked, a download of the catalogue's URL, or
// the copy among the application's assets.
enum class FirmwareUpdateMode { local, online, offline };

// Where the file actually came from.
enum class FirmwareFileSource { localFile, downloadedFromUrl, assetFile };

enum class FirmwareUpdateState { initial, updating, success, error };

// The step an updating event belongs to.
enum class FirmwareUpdateStep {
  switchingToProgramMode,
  downloadingFirmware,
  updatingUvcFirmware,
  switchingToNormalMode,
  startingSensorUpdate,
  downloadingSensorFirmware,
  cleaningIspBootdata,
  updatingSensorFirmware,
  settingOspProfile,
  resettingUvc
};

// "FirmwareUpdateMode.local", "FirmwareFileSource.assetFile", ...
std::string toString(FirmwareUpdateMode value);
std::string toString(FirmwareFileSource value);
std::string toString(FirmwareUpdateState value);
std::string toString(FirmwareUpdateStep value);

}  // namespace kv
