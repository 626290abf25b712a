/*
 * Lets tests drive camera views by hand: the functions of a CameraSelectionSource are filled with
 * lambdas that read this object's fields or record calls in them. Setters store a new state and
 * then call the watchers at once, in the order they subscribed. A subscription lasts as long as
 * the handle that watch returned.
 */
#pragma once

#include <QDateTime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/async.h"
#include "features/camera_management/presentation/widgets/camera_selection_source.h"

namespace kvtest {

// Discovery and selection state that a test sets by hand, behind the views' source interface.
class FakeCameraSelectionSource {
 public:
  FakeCameraSelectionSource() : source_(std::make_shared<kv::CameraSelectionSource>()) {
    // The lambdas keep a plain pointer to this object, while source() hands out shared ownership.
    // The fake must therefore outlive the views that use it and must not be copied or moved.
    auto* self = this;
    source_->discoveryState = [self] { return self->discovery_; };
    source_->discoverCameras = [self]() -> QCoro::Task<> {
      ++self->discoverCalls;
      co_return;
    };
    source_->watchDiscovery = [self](std::function<void()> onChange) {
      return self->watch(self->discoveryWatchers_, onChange);
    };
    source_->setSelectedIndex = [self](std::optional<int> index) { self->selectedIndex = index; };
    source_->selectCamera = [self](int index) -> QCoro::Task<> {
      self->selections.push_back(index);
      co_return;
    };
    source_->selectedCamera = [self] { return self->selected_; };
    source_->watchSelectedCamera = [self](std::function<void()> onChange) {
      return self->watch(self->selectionWatchers_, onChange);
    };
    source_->errorMessage = [self] { return self->error_; };
    source_->ensureConnection = [self] { ++self->ensureCalls; };
    source_->isStreaming = [self](const std::string& path) { return self->streaming.count(path) != 0; };
    // The path is taken by value so that it survives the wait. It is recorded before the wait and
    // leaves streaming after it, so a held stop is seen as requested but still streaming.
    source_->stopStreaming = [self](std::string path) -> QCoro::Task<> {
      self->stopped.push_back(path);
      kv::Completer<void> gate = self->stopGate;
      co_await gate;
      self->streaming.erase(path);
    };
    // Completed from the start, so stops finish without waiting unless holdStops is called.
    stopGate.complete();
  }

  std::shared_ptr<kv::CameraSelectionSource> source() const { return source_; }

  void setCameras(std::vector<std::string> entries) {
    setDiscovery(kv::CameraDiscoveryState::data(kv::CameraDiscoveryEntity(std::move(entries), QDateTime())));
  }
  void setDiscovery(kv::CameraDiscoveryState state) {
    discovery_ = std::move(state);
    notify(discoveryWatchers_);
  }
  // Leaving out the error clears an earlier one.
  void setSelected(kv::SelectedCameraState state, std::optional<std::string> error = std::nullopt) {
    selected_ = std::move(state);
    error_ = std::move(error);
    notify(selectionWatchers_);
  }
  // Makes the next stops wait until the returned completer completes.
  kv::Completer<void> holdStops() {
    stopGate = kv::Completer<void>();
    return stopGate;
  }

  int discoverCalls = 0;
  int ensureCalls = 0;
  std::optional<int> selectedIndex;
  std::vector<int> selections;
  // A path counts as streaming while it is a key here; the mapped value is not read.
  std::map<std::string, bool> streaming;
  std::vector<std::string> stopped;
  kv::Completer<void> stopGate;

 private:
  using Watchers = std::shared_ptr<std::map<int, std::function<void()>>>;
  std::shared_ptr<void> watch(Watchers& watchers, std::function<void()> onChange) {
    const int id = ++nextId_;
    (*watchers)[id] = std::move(onChange);
    std::weak_ptr<std::map<int, std::function<void()>>> weak = watchers;
    // A shared_ptr runs its deleter even for a null pointer, so dropping the handle unsubscribes.
    // The weak pointer makes that harmless once the map is gone.
    return std::shared_ptr<void>(nullptr, [weak, id](void*) {
      if (auto map = weak.lock()) map->erase(id);
    });
  }
  static void notify(const Watchers& watchers) {
    // Callbacks may add or remove watchers, so a copy is walked. If watcher 1 drops watcher 2, the
    // count check skips 2.
    auto copy = *watchers;
    for (auto& [id, callback] : copy) {
      if (watchers->count(id)) callback();
    }
  }

  std::shared_ptr<kv::CameraSelectionSource> source_;
  kv::CameraDiscoveryState discovery_ = kv::CameraDiscoveryState::data(std::nullopt);
  kv::SelectedCameraState selected_ = kv::SelectedCameraState::data(std::nullopt);
  std::optional<std::string> error_;
  Watchers discoveryWatchers_ = std::make_shared<std::map<int, std::function<void()>>>();
  Watchers selectionWatchers_ = std::make_shared<std::map<int, std::function<void()>>>();
  int nextId_ = 0;
};

// "Camera <i> (/dev/video<i>)" for i in [0, count).
inline std::vector<std::string> cameraEntries(int count) {
  std::vector<std::string> entries;
  for (int i = 0; i < count; ++i) {
    entries.push_back("Camera " + std::to_string(i) + " (/dev/video" + std::to_string(i) + ")");
  }
  return entries;
}

}  // namespace kvtest
