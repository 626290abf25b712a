#pragma once

// Counting fakes of the firmware and profile use cases the grid's use cases build on.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/text_forms.h"
#include "features/firmware_management/domain/usecases/get_firmware_info_usecase.h"
#include "features/profile_management/domain/usecases/activate_osp_profile_use_case.h"
#include "features/profile_management/domain/usecases/apply_profile_use_case.h"
#include "features/profile_management/domain/usecases/profile_usecases.h"

namespace kvtest {

struct FakeFirmwareInfo : kv::GetFirmwareInfoUseCase {
  FakeFirmwareInfo() : GetFirmwareInfoUseCase(nullptr) {}
  // Absent: a failure; `raise`: an exception.
  std::optional<kv::FirmwareInfoEntity> answer =
      kv::FirmwareInfoEntity{"1.0", "", "2.0", kv::KyCameraInterfaceType::usb};
  bool raise = false;
  int calls = 0;
  QCoro::Task<kv::Result<kv::FirmwareInfoEntity>> call(kv::CameraEntity) override {
    ++calls;
    if (raise) throw kv::Exception("usb stalled");
    if (!answer) co_return kv::failure<kv::FirmwareInfoEntity>(kv::CameraFailure("no firmware"));
    co_return kv::success(*answer);
  }
};

struct FakeGetProfiles : kv::GetProfiles {
  FakeGetProfiles() : GetProfiles(nullptr) {}
  std::optional<kv::CameraProfileEntity> profiles;
  std::vector<std::string> deviceNames;
  QCoro::Task<kv::Result<std::optional<kv::CameraProfileEntity>>> call(std::string deviceName) override {
    deviceNames.push_back(deviceName);
    co_return kv::success(profiles);
  }
};

struct FakeApplyProfile : kv::ApplyProfileUseCase {
  FakeApplyProfile() : ApplyProfileUseCase(nullptr, nullptr, nullptr) {}
  std::vector<std::string> applied;  // device path + profile name
  QCoro::Task<kv::Result<kv::CameraEntity>> call(kv::CameraEntity camera, kv::ProfileEntity profile) override {
    applied.push_back(camera.devicePath() + " " + profile.profileName);
    co_return kv::success(camera.copyWith({.selectedFormatIndex = 1}));
  }
};

struct FakeActivateOsp : kv::ActivateOspProfileUseCase {
  FakeActivateOsp() : ActivateOspProfileUseCase(nullptr, nullptr) {}
  std::vector<kv::CameraEntity> cameras;
  std::optional<kv::Failure> fail;
  bool raise = false;
  QCoro::Task<kv::Result<kv::CameraEntity>> call(kv::CameraEntity camera) override {
    cameras.push_back(camera);
    if (raise) throw kv::Exception("sensor gone");
    if (fail) co_return kv::failure<kv::CameraEntity>(*fail);
    co_return kv::success(camera);
  }
};

inline kv::CameraProfileEntity twoProfiles(const std::string& deviceName) {
  kv::CameraProfileEntity set;
  set.deviceName = deviceName;
  set.profiles = {kv::ProfileEntity{"day", std::nullopt}, kv::ProfileEntity{"night", std::nullopt}};
  return set;
}

}  // namespace kvtest
