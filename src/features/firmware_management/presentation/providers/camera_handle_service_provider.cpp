#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"

#include "core/app_services/camera_handle_service.h"
#include "core/platform/service_locator.h"

namespace kv {

const Provider<std::shared_ptr<CameraHandleService>> cameraHandleServiceProvider("cameraHandleServiceProvider",
                                                                                 [](Ref&) {
                                                                                   return sl.get<CameraHandleService>();
                                                                                 });

}  // namespace kv
