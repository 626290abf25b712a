#pragma once

namespace kv {

class ServiceLocator;

// Registers still capture, the media folder and video recording as lazy singletons:
// VideoRecordingRemoteDataSource, VideoRecordingRepository, GetCaptureDataUseCase,
// ResetCaptureDataUseCase, ManageCaptureRecordingUseCase, CaptureImageUseCase,
// SetImageFormatPreferenceUseCase, ManageMediaDirectoryUseCase, StartVideoRecordingUseCase,
// StopVideoRecordingUseCase, SetVideoEncodingPreferenceUseCase and GetVideoRecordingStatusUseCase.
// The use cases that stream take the CameraStreamingService registered by the streaming layer.
void registerCaptureTools(ServiceLocator& locator);

}  // namespace kv
