/*
 * Runs the dependency wiring on a fresh locator and checks the result. SetUp awaits di::init; the
 * tests then read the locator through two helpers that expand one type list, one asking only
 * whether a type is registered, the other looking it up and so building it. Registration alone
 * must create nothing: instances appear on lookup or when the provider overrides are made. Those
 * overrides feed a ProviderContainer, which has to hand out the locator's own objects. A newly
 * registered type is covered by the list-driven tests only once it joins RegisteredTypes.
 */
#include "core/di/injection_container.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/app_services/camera_handle_service.h"
#include "core/managers/texture_manager.h"
#include "core/platform/state/provider.h"
#include "core/services/options_preferences_service.h"
#include "features/app_update/data/datasources/app_update_remote_data_source.h"
#include "features/app_update/domain/repositories/app_update_repository.h"
#include "features/app_update/domain/usecases/check_app_version_usecase.h"
#include "features/app_update/domain/usecases/download_app_update_usecase.h"
#include "features/camera_management/data/datasources/camera_details_remote_data_source.h"
#include "features/camera_management/data/datasources/camera_format_remote_data_source.h"
#include "features/camera_management/data/datasources/camera_remote_data_source.h"
#include "features/camera_management/data/repositories/camera_repository_impl.h"
#include "features/camera_management/domain/repositories/camera_format_repository.h"
#include "features/camera_management/domain/services/background_camera_discovery_service.h"
#include "features/camera_management/domain/services/camera_connection_monitor_service.h"
#include "features/camera_management/domain/services/camera_streaming_service.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/camera_management/domain/usecases/set_format_use_case.h"
#include "features/capture_tools/data/datasources/video_recording_remote_data_source.h"
#include "features/capture_tools/domain/usecases/capture_image_usecase.h"
#include "features/capture_tools/domain/usecases/directory_navigation/directory_navigation_use_case.h"
#include "features/capture_tools/domain/usecases/manage_media_directory_usecase.h"
#include "features/capture_tools/domain/usecases/set_image_format_preference_usecase.h"
#include "features/capture_tools/domain/usecases/set_video_encoding_preference_usecase.h"
#include "features/capture_tools/domain/usecases/video_recording_usecases.h"
#include "features/capture_tools/presentation/providers/image_capture_provider.h"
#include "features/firmware_management/data/datasources/firmware_remote_data_source.h"
#include "features/firmware_management/domain/repositories/firmware_download_repository.h"
#include "features/firmware_management/domain/repositories/firmware_info_repository.h"
#include "features/firmware_management/domain/repositories/firmware_repository.h"
#include "features/firmware_management/domain/usecases/download_firmware_usecase.h"
#include "features/firmware_management/domain/usecases/firmware_catalogue_usecases.h"
#include "features/firmware_management/domain/usecases/get_firmware_for_module_usecase.h"
#include "features/firmware_management/domain/usecases/get_firmware_info_usecase.h"
#include "features/firmware_management/presentation/providers/get_firmware_info_usecase_provider.h"
#include "features/profile_management/data/datasources/profile_local_data_source.h"
#include "features/profile_management/domain/usecases/activate_osp_profile_use_case.h"
#include "features/profile_management/domain/usecases/export_profile_use_case.h"
#include "features/profile_management/domain/usecases/import_profile_use_case.h"
#include "features/profile_management/domain/usecases/profile_usecases.h"
#include "features/profile_management/domain/usecases/save_current_camera_settings.h"
#include "features/property_controls/data/datasources/property_remote_data_sources.h"
#include "features/property_controls/domain/repositories/property_repository.h"
#include "features/property_controls/domain/usecases/property_usecases.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

// A type list; each test walks every registered type of the wiring.
template <class... T>
struct Types {};

using RegisteredTypes =
    Types<CameraRemoteDataSource, UvcPropertyRemoteDataSource, IspPropertyRemoteDataSource,
          CameraFormatRemoteDataSource, CameraDetailsRemoteDataSource, CameraRepositoryImpl, CameraRepository,
          VideoRecordingRemoteDataSource, CameraHandleService, CameraStreamingService, CameraConnectionMonitorService,
          BackgroundCameraDiscoveryService, TextureManager, OptionsPreferencesService, UvcPropertyRepository,
          IspPropertyRepository, CameraFormatRepository, DiscoverCamerasUseCase, InitializeCameraUseCase,
          OpenCameraUseCase, CloseCameraUseCase, ReleaseCameraUseCase, SelectCameraUseCase, ToggleControlModeUseCase,
          SetOspProfileFlagUseCase, GetUvcPropertyUseCase, SetUvcPropertyUseCase, GetUvcPropertyRangeUseCase,
          ResetUvcPropertyUseCase, GetAllUvcPropertiesUseCase, GetIspPropertyUseCase, SetIspPropertyUseCase,
          GetIspPropertyRangeUseCase, ResetIspPropertyUseCase, GetAllIspPropertiesUseCase, GetFormatListUseCase,
          SetFormatUseCase, DirectoryNavigationUseCase, GetCaptureDataUseCase, ResetCaptureDataUseCase,
          ManageCaptureRecordingUseCase, CaptureImageUseCase, SetImageFormatPreferenceUseCase,
          ManageMediaDirectoryUseCase, StartVideoRecordingUseCase, StopVideoRecordingUseCase,
          SetVideoEncodingPreferenceUseCase, GetVideoRecordingStatusUseCase, UvcPropertyUseCases,
          BulkUvcPropertyUseCase, ValidateUvcPropertyUseCase, IspPropertyUseCases, BulkIspPropertyUseCase,
          ValidateIspPropertyUseCase, DialogCameraSelectionUseCase, FirmwareRemoteDataSource, AppUpdateRemoteDataSource,
          FirmwareInfoRepository, FirmwareRepository, AppUpdateRepository, FirmwareDownloadRepository,
          GetFirmwareInfoUseCase, GetCameraModulesUseCase, GetFirmwareListUseCase, GetFirmwareForModuleUseCase,
          DownloadFirmwareUseCase, CheckAppVersionUseCase, DownloadAppUpdateUseCase, ProfileLocalDataSource,
          ProfileRepository, IspProfilePropertyConverter, UvcProfilePropertyConverter, AddProfile, GetProfiles,
          DeleteProfile, ActivateProfile, UpdateProfile, SaveProfile, SaveCurrentCameraSettings, ApplyProfileUseCase,
          ActivateOspProfileUseCase, ImportProfileUseCase, ExportProfileUseCase>;

// The Types argument is empty and serves only to deduce T. The pack expands inside the braces into
// one flag per type in list order. Asking isRegistered creates no instance, which the count of 0
// in the first test relies on.
template <class... T>
std::vector<bool> registeredFlags(const ServiceLocator& locator, Types<T...>) {
  return {locator.isRegistered<T>()...};
}

// Looks every type up; the names of those whose lookup raised.
template <class... T>
std::vector<std::string> failedLookups(ServiceLocator& locator, Types<T...>) {
  std::vector<std::string> failed;
  // A generic lambda gets its type from an argument, so each T travels in an empty
  // std::type_identity tag and is unpacked as Type. The comma fold below calls it once per type,
  // from left to right.
  auto lookUp = [&](auto tag, const char* name) {
    using Type = typename decltype(tag)::type;
    // A null result and a raised error count alike as a failure. Catching here keeps the walk
    // going, so one broken type does not hide the ones after it.
    try {
      if (!locator.get<Type>()) failed.push_back(name);
    } catch (...) {
      failed.push_back(name);
    }
  };
  (lookUp(std::type_identity<T>{}, typeid(T).name()), ...);
  return failed;
}

class InjectionContainerTest : public ::testing::Test {
 protected:
  // Members are constructed before SetUp runs, so the log capture is already in place when init
  // writes its messages.
  void SetUp() override { kvtest::run(di::init(locator)); }

  kvtest::LogCapture log;
  ServiceLocator locator;
};

TEST_F(InjectionContainerTest, RegistersEverythingCreatesNothingAndReports) {
  for (bool registered : registeredFlags(locator, RegisteredTypes{})) EXPECT_TRUE(registered);
  // Still 0 after asking about the whole list: init tells the locator how to provide the types,
  // and the locator has built none of them yet.
  EXPECT_EQ(locator.createdCount(), 0);
  // The whole list is compared, so one more "DI" message or another order fails the test, not only
  // a missing one.
  EXPECT_EQ(log.messages("DI"), (std::vector<std::string>{"Dependency injection completed successfully",
                                                          "Registered services", "Additional registered services"}));
  // The reports are compared as dumped text, so the order of the keys counts as well as their
  // values.
  EXPECT_EQ(di::registeredServicesReport(locator).dump(),
            R"({"CameraRepositoryImpl":true,"CameraRepository":true,"CameraHandleService":true,)"
            R"("UvcPropertyUseCases":true,"IspPropertyUseCases":true,"CameraFormatRepository":true})");
  EXPECT_EQ(di::additionalRegisteredServicesReport(locator).dump(),
            R"({"GetFormatListUseCase":true,"SetFormatUseCase":true})");
}

// A lookup builds the type together with the inputs it takes from the locator, so an input left
// unregistered shows up as a failed lookup of the type that needs it. isRegistered alone cannot
// show that.
TEST_F(InjectionContainerTest, EveryRegisteredTypeCanBeBuiltFromItsInputs) {
  EXPECT_TRUE(failedLookups(locator, RegisteredTypes{}).empty());
}

TEST_F(InjectionContainerTest, SharedInstancesAreTheSameObject) {
  auto impl = locator.get<CameraRepositoryImpl>();
  auto repository = locator.get<CameraRepository>();
  // A base subobject may lie at another address than the whole object, so the implementation
  // pointer is converted to the interface before the addresses are compared. Equal addresses mean
  // that state kept in the repository is seen through both registrations.
  EXPECT_EQ(static_cast<CameraRepository*>(impl.get()), repository.get());
  // The locator hands out the process-wide manager and not one of its own, so code using
  // instance() and code using the locator share the same textures.
  EXPECT_EQ(locator.get<TextureManager>().get(), &TextureManager::instance());
  // Two separate lookups give the same object, so the use case is kept after its first build.
  EXPECT_EQ(locator.get<DiscoverCamerasUseCase>(), locator.get<DiscoverCamerasUseCase>());
}

TEST_F(InjectionContainerTest, ProviderOverridesCreateTheirInstancesAndAnswerWithThem) {
  // Making the overrides looks the instances up, so this call is what takes the created count from
  // 0 to at least 14.
  auto overrides = di::providerOverrides(locator);
  std::vector<std::string> names;
  for (const auto& entry : overrides) names.push_back(entry.providerName);
  // Names are compared in order, so a new override needs its place in this list as well as in the
  // wiring.
  EXPECT_EQ(names, (std::vector<std::string>{"uvcPropertyUseCasesProvider", "ispPropertyUseCasesProvider",
                                             "getCaptureDataUseCaseProvider", "resetCaptureDataUseCaseProvider",
                                             "manageCaptureRecordingUseCaseProvider", "getFirmwareInfoUseCaseProvider",
                                             "captureImageUseCaseProvider", "manageMediaDirectoryUseCaseProvider",
                                             "optionsPreferencesServiceProvider"}));
  // The use-case groups and everything below them down to the data sources now exist.
  EXPECT_GE(locator.createdCount(), 14);

  ProviderContainer container;
  // The overrides go in before the first read; each read below must then give the very object the
  // locator holds, not a second one built by the provider.
  di::installProviderOverrides(container, overrides);
  EXPECT_EQ(container.read(uvcPropertyUseCasesProvider), locator.get<UvcPropertyUseCases>());
  EXPECT_EQ(container.read(ispPropertyUseCasesProvider), locator.get<IspPropertyUseCases>());
  EXPECT_EQ(container.read(captureImageUseCaseProvider), locator.get<CaptureImageUseCase>());
  EXPECT_EQ(container.read(getFirmwareInfoUseCaseProvider), locator.get<GetFirmwareInfoUseCase>());
  EXPECT_EQ(container.read(optionsPreferencesServiceProvider), locator.get<OptionsPreferencesService>());
}

TEST_F(InjectionContainerTest, AfterResetEveryLookupFails) {
  // Looks one type up first, so that reset meets a locator already in use and not just a list of
  // registrations.
  locator.get<SelectCameraUseCase>();
  kvtest::run(di::reset(locator));
  for (bool registered : registeredFlags(locator, RegisteredTypes{})) EXPECT_FALSE(registered);
  // After reset a lookup raises std::logic_error; it neither answers with null nor builds the type
  // anew, as the count of 0 below confirms.
  EXPECT_THROW(locator.get<CameraRepository>(), std::logic_error);
  EXPECT_THROW(locator.get<OptionsPreferencesService>(), std::logic_error);
  EXPECT_EQ(locator.createdCount(), 0);
}

}  // namespace
}  // namespace kv
