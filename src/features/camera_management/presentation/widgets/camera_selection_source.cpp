#include "features/camera_management/presentation/widgets/camera_selection_source.h"

#include "features/camera_management/presentation/providers/camera_conflict_provider.h"

#include <QDesktopServices>

#include "core/platform/state/provider.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/firmware_management/presentation/providers/firmware_info_provider.h"

namespace kv {

namespace {

std::shared_ptr<CameraSelectionSource>& installedSource() {
  static std::shared_ptr<CameraSelectionSource> source;
  return source;
}

std::function<bool(const QUrl&)>& installedOpener() {
  static std::function<bool(const QUrl&)> opener;
  return opener;
}

template <class P>
std::shared_ptr<void> listenRoot(const P& provider, std::function<void()> onChange) {
  return std::make_shared<ProviderSubscription>(ProviderContainer::root().listen(provider, std::move(onChange)));
}

}  // namespace

std::vector<std::string> CameraSelectionSource::availableDevices() const {
  const CameraDiscoveryState state = discoveryState();
  if (!state.hasData() || !state.value()) return {};
  return state.value()->deviceEntries();
}

std::shared_ptr<CameraSelectionSource> CameraSelectionSource::fromRoot() {
  if (installedSource()) return installedSource();
  auto source = std::make_shared<CameraSelectionSource>();
  source->discoveryState = [] { return ProviderContainer::root().read(cameraDiscoveryProvider)->state(); };
  source->discoverCameras = []() -> QCoro::Task<> {
    auto holder = ProviderContainer::root().read(cameraDiscoveryProvider);
    co_await holder->discoverCameras();
  };
  source->watchDiscovery = [](std::function<void()> onChange) {
    return listenRoot(cameraDiscoveryProvider, std::move(onChange));
  };
  source->setSelectedIndex = [](std::optional<int> index) {
    ProviderContainer::root().read(selectedCameraIndexProvider)->set(index);
  };
  source->selectCamera = [](int index) -> QCoro::Task<> {
    auto holder = ProviderContainer::root().read(selectedCameraProvider);
    co_await holder->selectCamera(index);
  };
  source->selectedCamera = [] { return ProviderContainer::root().read(selectedCameraProvider)->state(); };
  source->watchSelectedCamera = [](std::function<void()> onChange) {
    return listenRoot(selectedCameraProvider, std::move(onChange));
  };
  source->errorMessage = [] { return ProviderContainer::root().read(cameraErrorMessageProvider); };
  source->ensureConnection = [] { ProviderContainer::root().read(enhancedCameraConnectionProvider); };
  source->isStreaming = [](const std::string& path) {
    return ProviderContainer::root().read(cameraStreamProvider)->isStreaming(path);
  };
  source->stopStreaming = [](std::string path) -> QCoro::Task<> {
    auto holder = ProviderContainer::root().read(cameraStreamProvider);
    co_await holder->stopStreaming(std::move(path));
  };
  source->removeConflictingCamera = [](int index) {
    return CameraConflictResolver::removeConflictingCamera(ProviderContainer::root(), index, true);
  };
  source->refreshFirmwareInfo = []() -> QCoro::Task<> {
    auto versions = ProviderContainer::root().read(firmwareInfoProvider);
    co_await versions->refreshFirmwareInfo();
  };
  return source;
}

void CameraSelectionSource::setDefault(std::shared_ptr<CameraSelectionSource> source) {
  installedSource() = std::move(source);
}

bool UrlOpener::open(const QUrl& url) {
  if (installedOpener()) return installedOpener()(url);
  return QDesktopServices::openUrl(url);
}

void UrlOpener::setForTesting(std::function<bool(const QUrl&)> opener) { installedOpener() = std::move(opener); }

}  // namespace kv
