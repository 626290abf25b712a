#include "features/profile_management/presentation/utils/profile_export_rules.h"

#include <QRegularExpression>

namespace kv::profile_export {

QString safeFileName(const QString& profileName) {
  if (profileName.isEmpty()) return "profile";
  static const QRegularExpression reserved(R"([<>:"|?*\\/])");
  static const QRegularExpression whitespace(R"(\s+)");
  static const QRegularExpression underscores("_+");
  QString name = profileName;
  name.replace(reserved, "_");
  name.replace(whitespace, "_");
  name.replace(underscores, "_");
  while (name.startsWith('_')) name.remove(0, 1);
  while (name.endsWith('_')) name.chop(1);
  if (name.isEmpty()) return "profile";
  return name.left(100);
}

QString withJsonExtension(const QString& path) {
  return path.endsWith(".json", Qt::CaseInsensitive) ? path : path + ".json";
}

std::optional<QString> selectionMessage(const AsyncValue<std::optional<CameraEntity>>& camera,
                                        const ProfileSetState& profiles) {
  if (camera.isLoading()) return "Loading camera...";
  if (camera.hasError()) return "Camera error";
  const std::optional<CameraEntity>& main = camera.value();
  if (!main || !main->isInitialized()) return "Camera not initialized";
  if (profiles.isLoading()) return "Loading profiles...";
  if (profiles.hasError()) return "Error loading profiles";
  if (!profiles.profileSet() || profiles.profileSet()->profiles.empty()) return "No profiles available";
  return std::nullopt;
}

}  // namespace kv::profile_export
