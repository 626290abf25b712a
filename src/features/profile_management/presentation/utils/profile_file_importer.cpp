#include "features/profile_management/presentation/utils/profile_file_importer.h"

#include "core/platform/state/provider.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/profile_management/domain/usecases/apply_profile_use_case.h"
#include "features/profile_management/domain/usecases/import_profile_use_case.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "features/profile_management/presentation/utils/profile_refresh_utils.h"

namespace kv {
namespace {

constexpr const char* kTag = "FileContent";

std::string quotedProfileName(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

ProfileFileImporter::ProfileFileImporter(ProviderContainer* container, Hooks hooks)
    : container_(container), hooks_(std::move(hooks)) {
  if (!hooks_.publishCamera) {
    hooks_.publishCamera = [](ProviderContainer& store, const CameraEntity& camera) {
      store.read(selectedCameraProvider)->updateCameraState(camera);
    };
  }
  if (!hooks_.refreshProperties) {
    hooks_.refreshProperties = [](ProviderContainer& store, const CameraEntity& camera) -> QCoro::Task<> {
      co_await ProfileRefreshUtils::refreshPropertiesByMode(store, camera);
    };
  }
}

ProviderContainer& ProfileFileImporter::container() const {
  return container_ ? *container_ : ProviderContainer::root();
}

QCoro::Task<ProfileImportOutcome> ProfileFileImporter::importProfile(std::string filePath, CameraEntity camera) {
  const std::string deviceName = camera.deviceName();
  auto import = container().read(importProfileUseCaseProvider);
  Result<CameraProfileEntity> imported = co_await import->call(std::move(filePath), deviceName);
  if (imported.isLeft()) {
    co_return ProfileImportOutcome::importFailed(QString::fromStdString(imported.leftValue().message()));
  }
  const CameraProfileEntity set = imported.rightValue();
  co_await container().read(profileNotifierProvider)->loadProfiles(deviceName);

  ProfileImportOutcome outcome;
  outcome.kind = ProfileImportOutcome::Kind::imported;
  if (set.profiles.empty()) co_return outcome;
  const ProfileEntity& profile = set.profiles.back();
  outcome.profileName = QString::fromStdString(profile.profileName);
  if (!profile.settings || profile.settings->productName != deviceName) co_return outcome;

  outcome.activationFailure = co_await activateAndApply(camera, set.defaultProfileIndex);
  if (!outcome.activationFailure) outcome.kind = ProfileImportOutcome::Kind::activated;
  co_return outcome;
}

QCoro::Task<std::optional<QString>> ProfileFileImporter::activateAndApply(CameraEntity camera, int index) {
  auto holder = container().read(profileNotifierProvider);
  co_await holder->activateProfile(camera.deviceName(), index);
  const ProfileSetState& state = holder->state();
  if (!state.hasData() || !state.profileSet() || index < 0 ||
      index >= static_cast<int>(state.profileSet()->profiles.size())) {
    const std::string reason =
        state.failure() ? state.failure()->message() : "no profile at index " + std::to_string(index);
    const std::string text = "Failed to activate imported profile: " + reason;
    devLogError(text, kTag);
    co_return QString::fromStdString(text);
  }
  const ProfileEntity profile = state.profileSet()->profiles[static_cast<size_t>(index)];

  std::string text;
  try {
    Result<CameraEntity> applied = co_await container().read(applyProfileUseCaseProvider)->call(camera, profile);
    if (applied.isRight()) {
      hooks_.publishCamera(container(), applied.rightValue());
      co_await hooks_.refreshProperties(container(), applied.rightValue());
      devLogInfo("Imported profile " + quotedProfileName(profile.profileName) + " applied successfully", kTag);
      co_return std::nullopt;
    }
    text = "Failed to apply imported profile: " + applied.leftValue().message();
  } catch (...) {
    text = "Failed to apply imported profile: " + errorText(std::current_exception());
  }
  devLogError(text, kTag);
  co_return QString::fromStdString(text);
}

}  // namespace kv
