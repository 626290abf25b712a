/*
 * Keeps the texts of each firmware kind in one table and answers the lookups from it. Names and
 * catalogue keys are read from the kind's row, while titles, pool keys and the enum text are built
 * from those. isUvcFirmware decides the file extension and which rows the reverse lookup from a
 * catalogue key considers.
 */
#include "features/firmware_management/domain/entities/firmware_type.h"

#include <array>

#include "core/platform/text_forms.h"

namespace kv {

namespace {

struct TypeRow {
  FirmwareType type;
  const char* member;
  const char* displayName;
  const char* catalogueKey;
};

// The rows must stay in the enum's declaration order, because rowOf uses the enum value as the
// index: uvcRavn has the value 2 and so reads the third row.
constexpr std::array<TypeRow, 7> kRows{{
    {FirmwareType::uvcWrc, "uvcWrc", "UVC", "uvc_firmware"},
    {FirmwareType::uvcQor, "uvcQor", "UVC QOR", "uvc_qor_firmware"},
    {FirmwareType::uvcRavn, "uvcRavn", "UVC RAVN", "uvc_ravn_firmware"},
    {FirmwareType::uvcPrx, "uvcPrx", "UVC PRX", "uvc_prx_firmware"},
    {FirmwareType::uvcPrxJd2, "uvcPrxJd2", "UVC PRX JD2", "uvc_prx_jd2_firmware"},
    {FirmwareType::ravn, "ravn", "RAVN", "isp_firmware"},
    {FirmwareType::sensor, "sensor", "Sensor", "isp_firmware"},
}};

const TypeRow& rowOf(FirmwareType type) { return kRows[static_cast<std::size_t>(type)]; }

}  // namespace

std::string displayName(FirmwareType type) { return rowOf(type).displayName; }
std::string dialogTitle(FirmwareType type) { return displayName(type) + " Firmware Update"; }
std::string catalogueKey(FirmwareType type) { return rowOf(type).catalogueKey; }
std::string poolKey(FirmwareType type) { return catalogueKey(type) + "_pool"; }
std::string fileExtension(FirmwareType type) { return isUvcFirmware(type) ? "img" : "bin"; }
// Defined by exclusion, so a kind added to the enum counts as UVC unless it is named here.
bool isUvcFirmware(FirmwareType type) { return type != FirmwareType::ravn && type != FirmwareType::sensor; }

std::optional<FirmwareType> firmwareTypeFromFirmwareListKey(std::string_view key) {
  // Two rows share this key, so the choice of sensor is made here; the loop skips both of them and
  // would find nothing.
  if (key == "isp_firmware") return FirmwareType::sensor;
  for (const auto& row : kRows) {
    if (isUvcFirmware(row.type) && key == row.catalogueKey) return row.type;
  }
  return std::nullopt;
}

std::string memberName(FirmwareType type) { return rowOf(type).member; }
std::string toString(FirmwareType type) { return enumText("FirmwareType", memberName(type)); }

}  // namespace kv
