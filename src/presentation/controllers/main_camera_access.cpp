/*
 * Wires the three functions of MainCameraAccess to selectedCameraProvider, each looking it up in
 * the container when it is called.
 */
#include "presentation/controllers/main_camera_access.h"

#include "features/camera_management/presentation/providers/camera_providers.h"

namespace kv {

// The selected camera of the connection state, and its format-change path.
Provider<MainCameraAccess> mainCameraAccessProvider("mainCameraAccessProvider", [](Ref& ref) {
  // The functions can outlive this builder and its ref, so they keep the container's address; the
  // container must outlive them.
  ProviderContainer* container = &ref.container();
  MainCameraAccess access;
  access.read = [container]() { return container->read(selectedCameraProvider)->state(); };
  access.listen = [container](std::function<void()> onChange) {
    auto subscription = std::make_shared<ProviderSubscription>(
        container->listen(selectedCameraProvider, [onChange = std::move(onChange)]() { onChange(); }));
    // Dropping the last copy of the handle destroys the subscription, even through the void type.
    return std::shared_ptr<void>(subscription);
  };
  access.setFormat = [container](int index) -> QCoro::Task<> {
    auto selected = container->read(selectedCameraProvider);
    co_await selected->setFormat(index);
  };
  return access;
});

}  // namespace kv
