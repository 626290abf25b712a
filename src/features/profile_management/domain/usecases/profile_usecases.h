/*
 * Gives callers one small class for each profile operation, so that a holder such as
 * ProfileNotifier depends on just the operations it uses. The classes keep no state besides a
 * shared repository, and calls can come in any order as far as they are concerned. Arguments pass
 * through unchecked, and a failure comes back in the Result just as the repository made it.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "features/profile_management/domain/repositories/profile_repository.h"

namespace kv {

// The thin profile use cases: each forwards to the repository operation of the same meaning and
// gives its result unchanged.

class GetProfiles {
 public:
  // The repository must not be null: call uses it without a check, here and in the classes below.
  explicit GetProfiles(std::shared_ptr<ProfileRepository> repository) : repository_(std::move(repository)) {}
  virtual ~GetProfiles() = default;
  // None when the store has no entry for the camera.
  virtual QCoro::Task<Result<std::optional<CameraProfileEntity>>> call(std::string deviceName) {
    // This is a plain function, not a coroutine: it returns the repository's own task, and the
    // by-value argument is moved into that call.
    return repository_->getProfilesForCamera(std::move(deviceName));
  }

 private:
  std::shared_ptr<ProfileRepository> repository_;
};

// Takes only the camera's name; what the new profile is called and holds is left to the
// repository.
class AddProfile {
 public:
  explicit AddProfile(std::shared_ptr<ProfileRepository> repository) : repository_(std::move(repository)) {}
  virtual ~AddProfile() = default;
  virtual QCoro::Task<Result<CameraProfileEntity>> call(std::string deviceName) {
    return repository_->addProfile(std::move(deviceName));
  }

 private:
  std::shared_ptr<ProfileRepository> repository_;
};

// Selects the profile at `index`.
class ActivateProfile {
 public:
  explicit ActivateProfile(std::shared_ptr<ProfileRepository> repository) : repository_(std::move(repository)) {}
  virtual ~ActivateProfile() = default;
  virtual QCoro::Task<Result<CameraProfileEntity>> call(std::string deviceName, int index) {
    // The index is not compared with the size of the set here, so a negative or too large one
    // reaches the repository as given.
    return repository_->activateProfile(std::move(deviceName), index);
  }

 private:
  std::shared_ptr<ProfileRepository> repository_;
};

// Renames the profile at `index`.
class UpdateProfile {
 public:
  explicit UpdateProfile(std::shared_ptr<ProfileRepository> repository) : repository_(std::move(repository)) {}
  virtual ~UpdateProfile() = default;
  virtual QCoro::Task<Result<CameraProfileEntity>> call(std::string deviceName, int index, std::string newName) {
    return repository_->updateProfile(std::move(deviceName), index, std::move(newName));
  }

 private:
  std::shared_ptr<ProfileRepository> repository_;
};

// Removes the profile at `index` and gives the set that results, so the caller need not load it
// again.
class DeleteProfile {
 public:
  explicit DeleteProfile(std::shared_ptr<ProfileRepository> repository) : repository_(std::move(repository)) {}
  virtual ~DeleteProfile() = default;
  virtual QCoro::Task<Result<CameraProfileEntity>> call(std::string deviceName, int index) {
    return repository_->deleteProfile(std::move(deviceName), index);
  }

 private:
  std::shared_ptr<ProfileRepository> repository_;
};

// Stores a profile's settings over the first profile of its name.
class SaveProfile {
 public:
  explicit SaveProfile(std::shared_ptr<ProfileRepository> repository) : repository_(std::move(repository)) {}
  virtual ~SaveProfile() = default;
  virtual QCoro::Task<Result<CameraProfileEntity>> call(std::string deviceName, ProfileEntity profile) {
    return repository_->saveProfileWithSettings(std::move(deviceName), std::move(profile));
  }

 private:
  std::shared_ptr<ProfileRepository> repository_;
};

}  // namespace kv
