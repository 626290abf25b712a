/*
 * Composes the texts for one camera from its entity and configuration, without keeping any state.
 * rows first prepares the values that every interface type shows, then picks the remaining rows
 * and their order by type, with kMissing for absent values. columnSplit needs only the number of
 * rows, so a caller can lay the list out in two columns.
 */
#include "features/simulation/presentation/utils/slot_information.h"

namespace kv {

namespace {

constexpr const char* kMissing = "N/A";

std::string orMissing(const std::optional<std::string>& value) { return value ? *value : kMissing; }

// The member pointer picks the version to read, so one helper serves the UVC, sensor and RAVN
// rows; absent firmware info and an empty version text give the same result.
std::string versionOrMissing(const CameraConfig& config, std::string FirmwareInfoEntity::*version) {
  if (!config.firmwareInfo) return kMissing;
  const std::string& text = (*config.firmwareInfo).*version;
  return text.empty() ? kMissing : text;
}

}  // namespace

std::string SlotInformation::cameraName(const CameraEntity& camera) {
  if (camera.displayName() && !camera.displayName()->empty()) return *camera.displayName();
  return camera.deviceName();
}

std::string SlotInformation::configurationLine(const CameraConfig& config) {
  // A profile without a usable name falls through to the type's name, so the line never ends in a
  // bare "Profile: ".
  if (config.type == CameraConfigType::profile && config.profileName && !config.profileName->empty())
    return "Profile: " + *config.profileName;
  return displayName(config.type);
}

std::vector<SlotInformationRow> SlotInformation::rows(const CameraEntity& camera, const CameraConfig& config) {
  const auto format = camera.selectedFormat();
  const SlotInformationRow formatRow{
      "Format", format ? format->formatDisplayName() + " / " + format->resolutionString() : kMissing};
  const SlotInformationRow frameRateRow{"FrameRate", format ? std::to_string(format->framerate()) : kMissing};
  const SlotInformationRow uidRow{"UID", orMissing(camera.displayUid())};
  switch (camera.interfaceType()) {
    case KyCameraInterfaceType::usb:
      return {formatRow,
              {"Speed", camera.usbSpeed() ? toString(*camera.usbSpeed()) : kMissing},
              frameRateRow,
              {"ProductID", orMissing(camera.productId())},
              {"VendorID", orMissing(camera.vendorId())},
              uidRow,
              {"UVC Version", versionOrMissing(config, &FirmwareInfoEntity::uvcFirmwareVersion)},
              {"Sensor Version", versionOrMissing(config, &FirmwareInfoEntity::sensorFirmwareVersion)}};
    case KyCameraInterfaceType::mipiCsi2:
      return {formatRow,
              frameRateRow,
              uidRow,
              {"RAVN Version", versionOrMissing(config, &FirmwareInfoEntity::ravnFirmwareVersion)}};
    default:
      return {formatRow, frameRateRow, uidRow};
  }
}

std::pair<int, int> SlotInformation::columnSplit(int rowCount) {
  // Adding 1 before halving gives the left column the odd row: 3 rows split into 2 and 1, 8 into 4
  // and 4.
  const int left = (rowCount + 1) / 2;
  return {left, rowCount - left};
}

QString SlotInformation::fpsText(double fps) { return QString::number(fps, 'f', 1) + " FPS"; }

}  // namespace kv
