// Profiles of the application over the simulated camera SDK: what a user saves comes back.

#include <gtest/gtest.h>

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "features/camera_management/data/datasources/camera_format_remote_data_source.h"
#include "features/camera_management/data/repositories/camera_format_repository_impl.h"
#include "features/camera_management/data/repositories/camera_repository_impl.h"
#include "features/profile_management/domain/usecases/activate_osp_profile_use_case.h"
#include "features/profile_management/domain/usecases/apply_profile_use_case.h"
#include "features/profile_management/domain/usecases/save_current_camera_settings.h"
#include "features/property_controls/data/datasources/property_remote_data_sources.h"
#include "features/property_controls/data/repositories/property_repositories.h"
#include "native/kovirasdk_plugin/sim_fixture.h"
#include "profile_test_support.h"

namespace {

using kv::CameraEntity;
using kv::KoviraSDKService;
using kv::KyIspImageProperties;
using kv::KyUvcImageProperties;
using kvtest::run;

// Wires the real repositories and use cases over the simulated SDK. The one handle service goes to
// the property repositories, to save and to apply, so the camera opened through `cameras` is the
// one they all act on, and the tests can also reach it directly through `handle()`.
class ProfileSimTest : public kvtest::SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a store path
    // in a folder that could not be made.
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("profiles.json");
    // The lambda keeps its own copy of the path, because the local variable is gone by the time
    // the store reads or writes.
    store = std::make_shared<kv::ProfileRepositoryImpl>(
        std::make_shared<kv::ProfileLocalDataSourceImpl>([path] { return path; }));
    auto uvcRepository = std::make_shared<kv::UvcPropertyRepositoryImpl>(
        std::make_shared<kv::UvcPropertyRemoteDataSourceImpl>(), handles);
    auto ispRepository = std::make_shared<kv::IspPropertyRepositoryImpl>(
        std::make_shared<kv::IspPropertyRemoteDataSourceImpl>(), handles);
    save = std::make_shared<kv::SaveCurrentCameraSettings>(
        store,
        std::make_shared<kv::BulkIspPropertyUseCase>(std::make_shared<kv::SetIspPropertyUseCase>(ispRepository),
                                                     std::make_shared<kv::GetIspPropertyUseCase>(ispRepository)),
        std::make_shared<kv::BulkUvcPropertyUseCase>(std::make_shared<kv::SetUvcPropertyUseCase>(uvcRepository),
                                                     std::make_shared<kv::GetUvcPropertyUseCase>(uvcRepository)),
        std::make_shared<kv::IspProfilePropertyConverter>(), std::make_shared<kv::UvcProfilePropertyConverter>(),
        handles);
    apply = std::make_shared<kv::ApplyProfileUseCase>(handles, std::make_shared<kv::ToggleControlModeUseCase>(cameras),
                                                      cameras);
  }

  // The maker's USB camera, initialised, opened, with its information and format list.
  CameraEntity openUsbCamera() {
    // Each step returns a new entity that the next one takes, so the order is fixed: discovery
    // gives the index, and the format list is asked for only once the camera is open.
    auto discovery = run(cameras->discoverCameras()).rightValue();
    const auto index = discovery.getDeviceIndexFromPath(kvtest::kUsbCamera);
    EXPECT_TRUE(index.has_value());
    CameraEntity camera = run(cameras->initializeCamera(*index, discovery)).rightValue();
    camera = run(cameras->openCamera(camera)).rightValue();
    camera = run(cameras->getCameraInfo(camera)).rightValue();
    kv::CameraFormatRepositoryImpl formats(std::make_shared<kv::CameraFormatRemoteDataSourceImpl>(handles));
    auto list = run(formats.getFormatList(camera)).rightValue();
    return run(cameras->updateCameraFormatInfo(camera, list, 0)).rightValue();
  }
  // Looks the handle up on each call and dereferences it unchecked, so `openUsbCamera()` has to
  // come first.
  kv::KyCameraHandle handle() { return *handles->getCameraHandle(kvtest::kUsbCamera); }
  kv::json state() { return sim().cameraState(kvtest::kUsbCamera); }
  // Goes straight to the SDK, past the use cases, so the stored profile and the test's camera
  // entity do not follow the change. The three values must differ from the ones the camera starts
  // with.
  void changeSettings() {
    EXPECT_TRUE(run(KoviraSDKService::setUvcProperty(handle(), KyUvcImageProperties::brightness, 17, 0)).isSuccess());
    EXPECT_TRUE(run(KoviraSDKService::setIspProperty(handle(), KyIspImageProperties::contrast, 12)).isSuccess());
    EXPECT_TRUE(run(KoviraSDKService::setIspProperty(handle(), KyIspImageProperties::gamma, 180)).isSuccess());
  }
  // The values the user changes, as the simulated camera holds them.
  kv::json watched() {
    // Takes one snapshot so that the three values belong together. The braces make a JSON array,
    // which is [17, 12, 180] after `changeSettings()`.
    const kv::json s = state();
    return {s["uvc"]["brightness"], s["isp"]["contrast"], s["isp"]["gamma"]};
  }

  QTemporaryDir folder;
  // Has to stay declared above `handles`: members are initialised in declaration order, and the
  // handle service is built from this pointer.
  std::shared_ptr<kv::CameraRepositoryImpl> cameras = std::make_shared<kv::CameraRepositoryImpl>(
      std::make_shared<kv::CameraRemoteDataSourceImpl>(), std::make_shared<kv::CameraDetailsRemoteDataSourceImpl>());
  std::shared_ptr<kv::CameraHandleServiceImpl> handles = std::make_shared<kv::CameraHandleServiceImpl>(cameras);
  std::shared_ptr<kv::ProfileRepositoryImpl> store;
  std::shared_ptr<kv::SaveCurrentCameraSettings> save;
  std::shared_ptr<kv::ApplyProfileUseCase> apply;
};

TEST_F(ProfileSimTest, ASavedProfileBringsTheSettingsBack) {
  CameraEntity camera = openUsbCamera();
  const kv::json before = watched();
  // Saving fills an existing profile found by its name and adds none, so the set and its first
  // profile, "Profile_1", must be there beforehand.
  ASSERT_TRUE(run(store->addProfile(camera.deviceName())).isRight());
  auto saved = run(save->call(camera, "Profile_1"));
  ASSERT_TRUE(saved.isRight()) << saved.leftValue().message();
  const kv::ProfileEntity profile = saved.rightValue().profiles.at(0);
  EXPECT_EQ(profile.settings->productName, camera.deviceName());
  EXPECT_GT(*profile.settings->ispProfiles->maxFps, 0);

  changeSettings();
  // Without a real difference here, the comparison after applying would pass even if applying did
  // nothing.
  ASSERT_NE(watched(), before);
  auto applied = run(apply->call(camera, profile));
  ASSERT_TRUE(applied.isRight()) << applied.leftValue().message();
  EXPECT_EQ(watched(), before);
  // Applying a profile touches image settings only: the format index stays 0 and the stream stays
  // stopped.
  EXPECT_EQ(state()["formatIndex"], 0) << "no format is sent";
  EXPECT_FALSE(state()["streaming"].get<bool>());
}

TEST_F(ProfileSimTest, TheOnSensorProfileHoldsWhatTheCameraHadWhenItWasSaved) {
  CameraEntity camera = openUsbCamera();
  const kv::json before = watched();
  // Must come before `changeSettings()`, because the camera keeps the settings it has at the
  // moment of this call. Nothing goes into the profile file in this test.
  ASSERT_TRUE(run(KoviraSDKService::setOSPProfileFlag(handle(), kv::KyOspProfileFlag::enabledAndSave)).isSuccess());
  changeSettings();

  kv::ActivateOspProfileUseCase osp(handles, apply);
  // The flag was set through the SDK directly, so the entity from `openUsbCamera()` does not carry
  // it; the copy given to the use case does.
  auto activated = run(osp.call(camera.copyWith({.ospProfileFlag = kv::KyOspProfileFlag::enabledAndSave})));
  ASSERT_TRUE(activated.isRight()) << activated.leftValue().message();
  EXPECT_EQ(watched(), before);
}

}  // namespace
