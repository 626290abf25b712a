#include "features/camera_management/domain/utils/sensor_type_utils.h"

#include <QChar>
#include <QString>

namespace kv {

namespace {
// The one-character text whose code is `code` (0 to 255).
std::string characterOf(int code) { return QString(QChar(static_cast<char16_t>(code))).toStdString(); }
}  // namespace

SensorTypeInfo SensorTypeUtils::getSensorTypeFromHeaderValue(int64_t value) {
  return SensorTypeInfo(characterOf(static_cast<int>(value & 0xFF)),
                        characterOf(static_cast<int>((value >> 8) & 0xFF)));
}

std::optional<std::string> SensorTypeUtils::buildSensorModuleName(const std::string& productName,
                                                                  const SensorTypeInfo& info) {
  if (productName.empty()) return std::nullopt;
  return productName + info.colorSuffix();
}

}  // namespace kv
