#pragma once

namespace kv {

class ServiceLocator;

// The recorder's data source (VideoRecordingRemoteDataSource) and repository
// (VideoRecordingRepository), each registered in its place among the other data sources and
// repositories.
void registerCaptureToolsDataSources(ServiceLocator& locator);
void registerCaptureToolsRepositories(ServiceLocator& locator);

// Registers the still capture, media folder and video recording use cases as lazy singletons:
// GetCaptureDataUseCase, ResetCaptureDataUseCase, ManageCaptureRecordingUseCase,
// CaptureImageUseCase, SetImageFormatPreferenceUseCase, ManageMediaDirectoryUseCase,
// StartVideoRecordingUseCase, StopVideoRecordingUseCase, SetVideoEncodingPreferenceUseCase and
// GetVideoRecordingStatusUseCase. The use cases that stream take the CameraStreamingService
// registered by the streaming layer; the recording ones need the two registrations above.
void registerCaptureTools(ServiceLocator& locator);

}  // namespace kv
