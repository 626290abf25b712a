/*
 * Gives the update enums their text forms, such as "FirmwareUpdateMode.local". Each overload holds
 * a table of member names and passes it with the enum's value to textOf, which picks the name and
 * joins it to the type name.
 */
#include "features/firmware_management/domain/entities/firmware_update_enums.h"

#include "core/platform/text_forms.h"

namespace kv {

namespace {

// The value is used directly as an index, so a table needs one name for each enumerator, in
// declaration order.
template <std::size_t N>
std::string textOf(const char* typeName, const char* const (&members)[N], int index) {
  return enumText(typeName, members[index]);
}

}  // namespace

std::string toString(FirmwareUpdateMode value) {
  static const char* const members[] = {"local", "online", "offline"};
  return textOf("FirmwareUpdateMode", members, static_cast<int>(value));
}

std::string toString(FirmwareFileSource value) {
  static const char* const members[] = {"localFile", "downloadedFromUrl", "assetFile"};
  return textOf("FirmwareFileSource", members, static_cast<int>(value));
}

std::string toString(FirmwareUpdateState value) {
  static const char* const members[] = {"initial", "updating", "success", "error"};
  return textOf("FirmwareUpdateState", members, static_cast<int>(value));
}

std::string toString(FirmwareUpdateStep value) {
  // Read along the rows, left to right: startingSensorUpdate has the value 4 and takes the fifth
  // name. A step added to the middle of the enum must be added at the same place here.
  static const char* const members[] = {"switchingToProgramMode", "downloadingFirmware",
                                        "updatingUvcFirmware",    "switchingToNormalMode",
                                        "startingSensorUpdate",   "downloadingSensorFirmware",
                                        "cleaningIspBootdata",    "updatingSensorFirmware",
                                        "settingOspProfile",      "resettingUvc"};
  return textOf("FirmwareUpdateStep", members, static_cast<int>(value));
}

}  // namespace kv
