#pragma once

#include <functional>
#include <memory>

#include "core/platform/bounded_file_work.h"
#include "features/profile_management/data/datasources/profile_local_data_source.h"
#include "features/profile_management/data/models/camera_profile_model.h"
#include "features/profile_management/domain/repositories/profile_repository.h"

namespace kv {

// Every operation reads the whole store file, changes the one camera's entry (other entries keep
// their place and content; a new camera's entry goes last) and writes the whole file back. Each
// runs whole on a pool thread with a time limit, one after another in call order; one that does not
// end in time fails with the operation's prefix and the time-out naming the file.
class ProfileRepositoryImpl : public ProfileRepository {
 public:
  explicit ProfileRepositoryImpl(std::shared_ptr<ProfileLocalDataSource> dataSource)
      : dataSource_(std::move(dataSource)) {}

  QCoro::Task<Result<std::optional<CameraProfileEntity>>> getProfilesForCamera(std::string deviceName) override;
  QCoro::Task<Result<CameraProfileEntity>> addProfile(std::string deviceName) override;
  QCoro::Task<Result<CameraProfileEntity>> activateProfile(std::string deviceName, int index) override;
  QCoro::Task<Result<CameraProfileEntity>> updateProfile(std::string deviceName, int index,
                                                         std::string newName) override;
  QCoro::Task<Result<CameraProfileEntity>> deleteProfile(std::string deviceName, int index) override;
  QCoro::Task<Result<CameraProfileEntity>> saveProfileWithSettings(std::string deviceName,
                                                                   ProfileEntity profile) override;
  QCoro::Task<Result<CameraProfileEntity>> importProfile(std::string deviceName, ProfileEntity profile) override;

  // The camera's set (none when it has no entry) turned into the set to write, or a failure.
  using Change = std::function<Result<CameraProfileModel>(std::optional<CameraProfileModel>)>;

 private:
  QCoro::Task<Result<CameraProfileEntity>> change(std::string deviceName, std::string errorPrefix, Change change);

  std::shared_ptr<ProfileLocalDataSource> dataSource_;
  FileWorkSequence sequence_;
};

}  // namespace kv
