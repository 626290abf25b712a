/*
 * Fills a service locator with factories and carries some of the resulting objects into a provider
 * container. init() runs the registration groups; a factory looks up what it needs when its type
 * is first requested, so a row may name a type that is registered later. After that,
 * providerOverrides() creates the objects the state store needs, and installProviderOverrides()
 * puts them into a container. Some factories capture a plain pointer to the locator, which must
 * therefore outlive them.
 */
#include "core/di/injection_container.h"

#include "core/app_services/camera_handle_service.h"
#include "core/managers/texture_manager.h"
#include "core/platform/state/provider.h"
#include "core/services/options_preferences_service.h"
#include "features/app_update/data/app_update_registrations.h"
#include "features/camera_management/data/datasources/camera_details_remote_data_source.h"
#include "features/camera_management/data/datasources/camera_format_remote_data_source.h"
#include "features/camera_management/data/datasources/camera_remote_data_source.h"
#include "features/camera_management/data/repositories/camera_format_repository_impl.h"
#include "features/camera_management/data/repositories/camera_repository_impl.h"
#include "features/camera_management/data/services/background_camera_discovery_service_impl.h"
#include "features/camera_management/data/services/camera_connection_monitor_service_impl.h"
#include "features/camera_management/data/services/camera_streaming_service_impl.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/camera_management/domain/usecases/set_format_use_case.h"
#include "features/capture_tools/data/capture_tools_registrations.h"
#include "features/capture_tools/domain/usecases/capture_image_usecase.h"
#include "features/capture_tools/domain/usecases/directory_navigation/directory_navigation_use_case.h"
#include "features/capture_tools/domain/usecases/manage_media_directory_usecase.h"
#include "features/capture_tools/presentation/providers/image_capture_provider.h"
#include "features/capture_tools/presentation/providers/video_recording_provider.h"
#include "features/firmware_management/data/firmware_management_registrations.h"
#include "features/firmware_management/domain/usecases/get_firmware_info_usecase.h"
#include "features/firmware_management/presentation/providers/get_firmware_info_usecase_provider.h"
#include "features/profile_management/data/profile_management_registrations.h"
#include "features/property_controls/data/property_controls_registrations.h"
#include "features/property_controls/domain/usecases/property_usecases.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/simulation/data/simulation_registrations.h"

namespace kv::di {

namespace {

const char* const kTag = "DI";

// Camera data sources (the property data sources come between them).
void registerCameraDataSources(ServiceLocator* l) {
  // In such a row the first type is the one looked up, the second the class that is built, and the
  // rest are what its constructor receives from the locator. A row with a single type builds that
  // type itself.
  l->registerLazyBuilt<CameraRemoteDataSource, CameraRemoteDataSourceImpl>();
  registerPropertyControlsDataSources(*l);
  // CameraHandleService is registered only in the next group. This works because the lookup waits
  // for the first request; creating the data source right here would come too early.
  l->registerLazyBuilt<CameraFormatRemoteDataSource, CameraFormatRemoteDataSourceImpl, CameraHandleService>();
  registerProfileManagementDataSources(*l);
  registerFirmwareManagementDataSources(*l);
  l->registerLazyBuilt<CameraDetailsRemoteDataSource, CameraDetailsRemoteDataSourceImpl>();
  registerAppUpdateDataSources(*l);
  registerCaptureToolsDataSources(*l);
}

void registerRepositoriesAndServices(ServiceLocator* l) {
  l->registerLazyBuilt<CameraRepositoryImpl, CameraRepositoryImpl, CameraRemoteDataSource,
                       CameraDetailsRemoteDataSource>();
  // Forwards to the row above instead of building a second object. The handle and monitor services
  // ask for the Impl type and the use cases for the interface, and both must work on the same
  // repository.
  l->registerLazySingleton<CameraRepository>([l] { return l->get<CameraRepositoryImpl>(); });
  l->registerLazyBuilt<CameraHandleService, CameraHandleServiceImpl, CameraRepositoryImpl>();
  l->registerLazyBuilt<CameraStreamingService, CameraStreamingServiceImpl>();
  l->registerLazyBuilt<CameraConnectionMonitorService, CameraConnectionMonitorServiceImpl, CameraRepositoryImpl>();
  // This service is built on a use case that registerCameraUseCases() adds later, so it must not
  // be requested before init() has finished.
  l->registerLazyBuilt<BackgroundCameraDiscoveryService, BackgroundCameraDiscoveryServiceImpl,
                       DiscoverCamerasUseCase>();
  // Nothing is built here: the locator passes on what TextureManager::shared() returns, so its
  // users and direct callers of shared() do not end up with separate managers.
  l->registerLazySingleton<TextureManager>([] { return TextureManager::shared(); });
  l->registerLazyBuilt<OptionsPreferencesService>();
  registerPropertyControlsRepositories(*l);
  l->registerLazyBuilt<CameraFormatRepository, CameraFormatRepositoryImpl, CameraFormatRemoteDataSource>();
  registerProfileManagementRepositories(*l);
  registerCaptureToolsRepositories(*l);
  registerFirmwareManagementRepositories(*l);
  registerAppUpdateRepositories(*l);
  registerFirmwareDownloadRepository(*l);
  registerProfileManagementConverters(*l);
}

void registerCameraUseCases(ServiceLocator* l) {
  l->registerLazyBuilt<DiscoverCamerasUseCase, DiscoverCamerasUseCase, CameraRepository>();
  l->registerLazyBuilt<InitializeCameraUseCase, InitializeCameraUseCase, CameraRepository>();
  l->registerLazyBuilt<OpenCameraUseCase, OpenCameraUseCase, CameraRepository>();
  l->registerLazyBuilt<CloseCameraUseCase, CloseCameraUseCase, CameraRepository, CameraStreamingService>();
  l->registerLazyBuilt<ReleaseCameraUseCase, ReleaseCameraUseCase, CameraRepository>();
  l->registerLazyBuilt<SelectCameraUseCase, SelectCameraUseCase, CameraRepository, CameraFormatRepository>();
  l->registerLazyBuilt<ToggleControlModeUseCase, ToggleControlModeUseCase, CameraRepository>();
  l->registerLazyBuilt<SetOspProfileFlagUseCase, SetOspProfileFlagUseCase, CameraRepository>();
}

void registerFormatUseCases(ServiceLocator* l) {
  l->registerLazyBuilt<GetFormatListUseCase, GetFormatListUseCase, CameraFormatRepository>();
  // A lambda instead of a plain row, because the object needs a callback set after construction.
  // The callback ignores its string argument and asks for the root container only when it runs, so
  // that container need not exist at registration.
  l->registerLazySingleton<SetFormatUseCase>([l] {
    auto useCase =
        std::make_shared<SetFormatUseCase>(l->get<CameraFormatRepository>(), l->get<CameraStreamingService>());
    // A format change first saves a running recording of the main camera.
    useCase->setStopRecordingIfRunning(
        [](std::string) -> QCoro::Task<> { return stopVideoRecordingIfRunning(ProviderContainer::root()); });
    return useCase;
  });
}

// Types that no row above lists but the camera selection dialog looks up.
void registerViewSupport(ServiceLocator* l) {
  l->registerLazyBuilt<DialogCameraSelectionUseCase, DialogCameraSelectionUseCase, CameraRepository,
                       CameraFormatRepository>();
}

// Only asks whether T is registered, so the reports create no instance. The name is passed
// separately and must be kept in step with T by hand.
template <class T>
void report(LogData& data, const ServiceLocator& locator, const char* name) {
  data[name] = locator.isRegistered<T>();
}

// Looks the instance up at once, so T and what it is built from exist before a container is
// touched. The returned override holds that instance and the address of the provider: the provider
// must outlive the override, and applying it does not go back to the locator.
template <class T, class P>
ProviderOverride overrideWith(ServiceLocator& locator, const P& provider) {
  auto instance = locator.get<T>();
  const P* target = &provider;
  return {provider.name(), [target, instance](ProviderContainer& container) {
            // The Ref goes unused, since the object is already built. Each container that receives
            // this override answers with the same instance.
            container.overrideProvider(*target, [instance](Ref&) { return instance; });
          }};
}

}  // namespace

// QCoro tasks start at once and nothing here suspends, so the locator is already filled when the
// call returns, even before the task is awaited.
QCoro::Task<> init(ServiceLocator& locator) {
  ServiceLocator* l = &locator;
  registerCameraDataSources(l);
  registerRepositoriesAndServices(l);
  registerCameraUseCases(l);
  registerPropertyControlsUseCases(locator);
  registerFormatUseCases(l);
  registerProfileManagementUseCases(locator);
  l->registerLazyBuilt<DirectoryNavigationUseCase>();
  // Still capture, the media folder and video recording.
  registerCaptureTools(locator);
  registerFirmwareManagementUseCases(locator);
  registerSimulationUseCases(locator);
  registerAppUpdateUseCases(locator);
  registerPropertyControlsUseCaseBundles(locator);
  registerViewSupport(l);
  devLogInfo("Dependency injection completed successfully", kTag);
  // The reports read the registrations as they stand now, so they come after the last group. Taken
  // before registerFormatUseCases(), the second one would show SetFormatUseCase as false.
  devLogInfo("Registered services", kTag, registeredServicesReport(locator));
  devLogInfo("Additional registered services", kTag, additionalRegisteredServicesReport(locator));
  co_return;
}

// Overrides made earlier still hold their instances after this. After a new init(), build and
// install them again, or the container and the locator will answer with different objects.
QCoro::Task<> reset(ServiceLocator& locator) {
  locator.reset();
  co_return;
}

LogData registeredServicesReport(const ServiceLocator& locator) {
  LogData data = LogData::object();
  report<CameraRepositoryImpl>(data, locator, "CameraRepositoryImpl");
  report<CameraRepository>(data, locator, "CameraRepository");
  report<CameraHandleService>(data, locator, "CameraHandleService");
  report<UvcPropertyUseCases>(data, locator, "UvcPropertyUseCases");
  report<IspPropertyUseCases>(data, locator, "IspPropertyUseCases");
  report<CameraFormatRepository>(data, locator, "CameraFormatRepository");
  return data;
}

LogData additionalRegisteredServicesReport(const ServiceLocator& locator) {
  LogData data = LogData::object();
  report<GetFormatListUseCase>(data, locator, "GetFormatListUseCase");
  report<SetFormatUseCase>(data, locator, "SetFormatUseCase");
  return data;
}

// Call this after init(), since each row looks its type up in the locator. That type is written
// out because it selects the registration, while the provider's type is deduced from the argument.
std::vector<ProviderOverride> providerOverrides(ServiceLocator& locator) {
  std::vector<ProviderOverride> overrides;
  overrides.push_back(overrideWith<UvcPropertyUseCases>(locator, uvcPropertyUseCasesProvider));
  overrides.push_back(overrideWith<IspPropertyUseCases>(locator, ispPropertyUseCasesProvider));
  overrides.push_back(overrideWith<GetCaptureDataUseCase>(locator, getCaptureDataUseCaseProvider));
  overrides.push_back(overrideWith<ResetCaptureDataUseCase>(locator, resetCaptureDataUseCaseProvider));
  overrides.push_back(overrideWith<ManageCaptureRecordingUseCase>(locator, manageCaptureRecordingUseCaseProvider));
  overrides.push_back(overrideWith<GetFirmwareInfoUseCase>(locator, getFirmwareInfoUseCaseProvider));
  overrides.push_back(overrideWith<CaptureImageUseCase>(locator, captureImageUseCaseProvider));
  overrides.push_back(overrideWith<ManageMediaDirectoryUseCase>(locator, manageMediaDirectoryUseCaseProvider));
  overrides.push_back(overrideWith<OptionsPreferencesService>(locator, optionsPreferencesServiceProvider));
  return overrides;
}

void installProviderOverrides(ProviderContainer& container, const std::vector<ProviderOverride>& overrides) {
  // Applies the overrides in list order. The list stays unchanged, so it can be applied to another
  // container, which then shares the same instances.
  for (const auto& entry : overrides) entry.apply(container);
}

}  // namespace kv::di
