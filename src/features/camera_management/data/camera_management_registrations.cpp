/*
 * Registers camera management in the service locator: data sources, repositories, services and use
 * cases, each built when first asked for. The factories look up what they need at that moment, so
 * the order of the rows is free and some name types registered further down. Each factory resolves
 * its dependencies before it returns, so a new dependency must not close a cycle.
 */
#include "features/camera_management/data/camera_management_registrations.h"

#include "core/app_services/camera_handle_service.h"
#include "core/platform/service_locator.h"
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

namespace kv {

void registerCameraManagement(ServiceLocator& locator) {
  // Captured by value in the factories, which run after this function has returned; the locator
  // must still exist then.
  ServiceLocator* sl = &locator;
  sl->registerLazySingleton<CameraRemoteDataSource>([] { return std::make_shared<CameraRemoteDataSourceImpl>(); });
  // Needs CameraHandleService, which is registered below; that works as long as nobody asks for
  // this data source before the function is done.
  sl->registerLazySingleton<CameraFormatRemoteDataSource>(
      [sl] { return std::make_shared<CameraFormatRemoteDataSourceImpl>(sl->get<CameraHandleService>()); });
  sl->registerLazySingleton<CameraDetailsRemoteDataSource>(
      [] { return std::make_shared<CameraDetailsRemoteDataSourceImpl>(); });
  // Registered under its concrete type as well, because the handle service and the connection
  // monitor take the implementation and not the interface.
  sl->registerLazySingleton<CameraRepositoryImpl>([sl] {
    return std::make_shared<CameraRepositoryImpl>(sl->get<CameraRemoteDataSource>(),
                                                  sl->get<CameraDetailsRemoteDataSource>());
  });
  // Returns the object registered above, not a second one, so users of the interface and of the
  // implementation share one repository.
  sl->registerLazySingleton<CameraRepository>([sl] { return sl->get<CameraRepositoryImpl>(); });
  sl->registerLazySingleton<CameraHandleService>(
      [sl] { return std::make_shared<CameraHandleServiceImpl>(sl->get<CameraRepositoryImpl>()); });
  // An earlier registration of the streaming service is kept; the other rows here are made without
  // such a check.
  if (!sl->isRegistered<CameraStreamingService>()) {
    sl->registerLazySingleton<CameraStreamingService>([] { return std::make_shared<CameraStreamingServiceImpl>(); });
  }
  sl->registerLazySingleton<CameraConnectionMonitorService>(
      [sl] { return std::make_shared<CameraConnectionMonitorServiceImpl>(sl->get<CameraRepositoryImpl>()); });
  // A service that depends on a use case, against the usual direction; DiscoverCamerasUseCase
  // itself needs only the repository, so no cycle arises.
  sl->registerLazySingleton<BackgroundCameraDiscoveryService>(
      [sl] { return std::make_shared<BackgroundCameraDiscoveryServiceImpl>(sl->get<DiscoverCamerasUseCase>()); });
  // First use builds a chain: this repository asks for CameraFormatRemoteDataSource, that for
  // CameraHandleService, that for CameraRepositoryImpl, which asks for its two data sources.
  sl->registerLazySingleton<CameraFormatRepository>(
      [sl] { return std::make_shared<CameraFormatRepositoryImpl>(sl->get<CameraFormatRemoteDataSource>()); });

  // The use cases from here on ask for CameraRepository. Binding that interface to another class
  // would reach them, but not the handle service or the monitor, which ask for
  // CameraRepositoryImpl.
  sl->registerLazySingleton<DiscoverCamerasUseCase>(
      [sl] { return std::make_shared<DiscoverCamerasUseCase>(sl->get<CameraRepository>()); });
  sl->registerLazySingleton<InitializeCameraUseCase>(
      [sl] { return std::make_shared<InitializeCameraUseCase>(sl->get<CameraRepository>()); });
  sl->registerLazySingleton<OpenCameraUseCase>(
      [sl] { return std::make_shared<OpenCameraUseCase>(sl->get<CameraRepository>()); });
  // Takes the streaming service besides the repository, unlike the release below; it is the same
  // instance that SetFormatUseCase gets.
  sl->registerLazySingleton<CloseCameraUseCase>([sl] {
    return std::make_shared<CloseCameraUseCase>(sl->get<CameraRepository>(), sl->get<CameraStreamingService>());
  });
  sl->registerLazySingleton<ReleaseCameraUseCase>(
      [sl] { return std::make_shared<ReleaseCameraUseCase>(sl->get<CameraRepository>()); });
  sl->registerLazySingleton<SelectCameraUseCase>([sl] {
    return std::make_shared<SelectCameraUseCase>(sl->get<CameraRepository>(), sl->get<CameraFormatRepository>());
  });
  // Takes the same two shared repositories as SelectCameraUseCase, so both selections work on the
  // same objects.
  sl->registerLazySingleton<DialogCameraSelectionUseCase>([sl] {
    return std::make_shared<DialogCameraSelectionUseCase>(sl->get<CameraRepository>(),
                                                          sl->get<CameraFormatRepository>());
  });
  sl->registerLazySingleton<ToggleControlModeUseCase>(
      [sl] { return std::make_shared<ToggleControlModeUseCase>(sl->get<CameraRepository>()); });
  sl->registerLazySingleton<SetOspProfileFlagUseCase>(
      [sl] { return std::make_shared<SetOspProfileFlagUseCase>(sl->get<CameraRepository>()); });
  sl->registerLazySingleton<GetFormatListUseCase>(
      [sl] { return std::make_shared<GetFormatListUseCase>(sl->get<CameraFormatRepository>()); });
  sl->registerLazySingleton<SetFormatUseCase>([sl] {
    return std::make_shared<SetFormatUseCase>(sl->get<CameraFormatRepository>(), sl->get<CameraStreamingService>());
  });
}

}  // namespace kv
