#pragma once

#include <qcoro/qcorotask.h>
#include <optional>
#include <string>

#include "core/errors/failures.h"
#include "features/profile_management/domain/entities/camera_profile_entity.h"
#include "features/profile_management/domain/entities/profile_entity.h"

namespace kv {

// The store of every camera's profile set, keyed by the camera's SDK device name. Each changing
// operation gives the camera's whole set as written, or a ProfileFailure; indices count from 0.
class ProfileRepository {
 public:
  virtual ~ProfileRepository() = default;

  // None when the store has no entry for the camera.
  virtual QCoro::Task<Result<std::optional<CameraProfileEntity>>> getProfilesForCamera(std::string deviceName) = 0;
  // Appends "Profile_<n + 1>" without settings and selects it (creates the set when missing).
  virtual QCoro::Task<Result<CameraProfileEntity>> addProfile(std::string deviceName) = 0;
  virtual QCoro::Task<Result<CameraProfileEntity>> activateProfile(std::string deviceName, int index) = 0;
  // Renames the profile at `index`, keeping its settings.
  virtual QCoro::Task<Result<CameraProfileEntity>> updateProfile(std::string deviceName, int index,
                                                                 std::string newName) = 0;
  virtual QCoro::Task<Result<CameraProfileEntity>> deleteProfile(std::string deviceName, int index) = 0;
  // Replaces the first profile named `profile.profileName`.
  virtual QCoro::Task<Result<CameraProfileEntity>> saveProfileWithSettings(std::string deviceName,
                                                                           ProfileEntity profile) = 0;
  // Appends the profile and selects it (creates the set when missing).
  virtual QCoro::Task<Result<CameraProfileEntity>> importProfile(std::string deviceName, ProfileEntity profile) = 0;
};

}  // namespace kv
