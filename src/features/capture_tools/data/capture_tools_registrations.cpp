/*
 * Tells the service locator how to build the capture tools, from the recorder's data source
 * through its repository to the use cases. Registering only stores factories; a factory that needs
 * other services asks the locator for them when it runs. The three functions can therefore be
 * called in any order, as long as everything a service depends on is registered before that
 * service is first requested.
 */
#include "features/capture_tools/data/capture_tools_registrations.h"

#include "core/platform/service_locator.h"
#include "features/camera_management/domain/services/camera_streaming_service.h"
#include "features/capture_tools/data/datasources/video_recording_remote_data_source.h"
#include "features/capture_tools/data/repositories/video_recording_repository_impl.h"
#include "features/capture_tools/domain/usecases/capture_image_usecase.h"
#include "features/capture_tools/domain/usecases/manage_media_directory_usecase.h"
#include "features/capture_tools/domain/usecases/set_image_format_preference_usecase.h"
#include "features/capture_tools/domain/usecases/set_video_encoding_preference_usecase.h"
#include "features/capture_tools/domain/usecases/video_recording_usecases.h"

namespace kv {

void registerCaptureToolsDataSources(ServiceLocator& locator) {
  locator.registerLazySingleton<VideoRecordingRemoteDataSource>(
      [] { return std::make_shared<VideoRecordingRemoteDataSource>(); });
}

void registerCaptureToolsRepositories(ServiceLocator& locator) {
  // The factories keep this raw pointer and use it later, so the locator must still exist when
  // they run.
  ServiceLocator* sl = &locator;
  // Registered under the interface type, so users ask for VideoRecordingRepository and don't
  // depend on the implementation class.
  sl->registerLazySingleton<VideoRecordingRepository>(
      [sl] { return std::make_shared<VideoRecordingRepositoryImpl>(sl->get<VideoRecordingRemoteDataSource>()); });
}

void registerCaptureTools(ServiceLocator& locator) {
  ServiceLocator* sl = &locator;
  sl->registerLazySingleton<GetCaptureDataUseCase>([] { return std::make_shared<GetCaptureDataUseCase>(); });
  sl->registerLazySingleton<ResetCaptureDataUseCase>([] { return std::make_shared<ResetCaptureDataUseCase>(); });
  sl->registerLazySingleton<ManageCaptureRecordingUseCase>(
      [] { return std::make_shared<ManageCaptureRecordingUseCase>(); });
  // The CameraStreamingService isn't registered by these functions and must be in the locator
  // before this use case is first requested.
  sl->registerLazySingleton<CaptureImageUseCase>(
      [sl] { return std::make_shared<CaptureImageUseCase>(sl->get<CameraStreamingService>()); });
  sl->registerLazySingleton<SetImageFormatPreferenceUseCase>(
      [] { return std::make_shared<SetImageFormatPreferenceUseCase>(); });
  sl->registerLazySingleton<ManageMediaDirectoryUseCase>(
      [] { return std::make_shared<ManageMediaDirectoryUseCase>(); });
  // Starting needs the streaming service as well, while stop and status take the repository alone.
  // All three share the one repository singleton, so a stop reaches the same recorder that the
  // start used.
  sl->registerLazySingleton<StartVideoRecordingUseCase>([sl] {
    return std::make_shared<StartVideoRecordingUseCase>(sl->get<VideoRecordingRepository>(),
                                                        sl->get<CameraStreamingService>());
  });
  sl->registerLazySingleton<StopVideoRecordingUseCase>(
      [sl] { return std::make_shared<StopVideoRecordingUseCase>(sl->get<VideoRecordingRepository>()); });
  sl->registerLazySingleton<SetVideoEncodingPreferenceUseCase>(
      [] { return std::make_shared<SetVideoEncodingPreferenceUseCase>(); });
  sl->registerLazySingleton<GetVideoRecordingStatusUseCase>(
      [sl] { return std::make_shared<GetVideoRecordingStatusUseCase>(sl->get<VideoRecordingRepository>()); });
}

}  // namespace kv
