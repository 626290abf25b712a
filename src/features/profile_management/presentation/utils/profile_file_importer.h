#pragma once

#include <functional>

#include "presentation/controllers/profile_importer.h"

namespace kv {

class ProviderContainer;

// Imports a profile file into the main camera's set and reloads the profile holder; a profile
// made for this camera (its product name is the camera's device name) is then selected and
// applied, the applied camera published as the main camera and its property holders refreshed.
// A failed selection or application is logged and reported beside the import's success.
class ProfileFileImporter : public ProfileImporter {
 public:
  // What happens to the applied camera; each left empty does the application's own.
  struct Hooks {
    // Publishes the camera as the main camera.
    std::function<void(ProviderContainer&, const CameraEntity&)> publishCamera;
    // Makes the camera's property holders read again.
    std::function<QCoro::Task<>(ProviderContainer&, const CameraEntity&)> refreshProperties;
  };

  // Works in `container` (the root container, looked up at each import, when none).
  explicit ProfileFileImporter(ProviderContainer* container = nullptr, Hooks hooks = Hooks());

  QCoro::Task<ProfileImportOutcome> importProfile(std::string filePath, CameraEntity camera) override;

 private:
  // Why the imported profile at `index` was not selected and applied; none when it was.
  QCoro::Task<std::optional<QString>> activateAndApply(CameraEntity camera, int index);

  ProviderContainer& container() const;

  ProviderContainer* container_;
  Hooks hooks_;
};

}  // namespace kv
