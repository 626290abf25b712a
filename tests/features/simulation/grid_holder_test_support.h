/*
 * Runs the real grid holder, streaming service, texture manager and slot record, and fakes only
 * what lies below them. Stream starts and stops go through the service's port into
 * ScriptedStreams, textures come from a counting backend, and camera actions arrive at the ports
 * set up in SetUp. The fakes record their calls in plain vectors, which tests read back. A test
 * usually fills a slot with put, acts on the holder, and then compares the slot state with the
 * recorded calls.
 */
#pragma once

// A grid state holder over scripted streams, a texture manager with a fake native side, the slot
// record with counting profile fakes, and recorded camera-state calls.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/managers/texture_manager.h"
#include "core/platform/async.h"
#include "features/simulation/data/services/simulation_streaming_service.h"
#include "features/simulation/domain/usecases/apply_camera_configuration_use_case.h"
#include "features/simulation/domain/usecases/assign_camera_to_slot_use_case.h"
#include "features/simulation/presentation/providers/simulation_camera_provider.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "features/simulation/simulation_fakes.h"
#include "features/simulation/simulation_test_support.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kvtest {

inline kv::CameraDiscoveryEntity discoveryOf(std::vector<std::string> entries) {
  return kv::CameraDiscoveryEntity(std::move(entries), QDateTime::currentDateTime());
}

// The stream state holder as the grid sees it. Starts and stops take one event-loop turn.
struct ScriptedStreams {
  std::vector<std::string> calls;
  std::set<std::string> failingStarts;
  std::set<std::string> running;
  std::map<std::string, std::function<void(int)>> errorHandlers;

  // The lambdas keep a pointer to this object, so it must outlive the service that uses the port
  // and must not be moved or copied in its place.
  kv::SimulationStreamingService::StreamPort port() {
    kv::SimulationStreamingService::StreamPort p;
    p.startStreaming = [this](kv::CameraEntity camera, std::function<void(int)> onError) {
      return start(this, std::move(camera), std::move(onError));
    };
    p.stopStreaming = [this](std::string path) { return stop(this, std::move(path)); };
    p.syncState = [](const std::string&) {};
    p.isStreaming = [this](const std::string& path) { return running.count(path) != 0; };
    return p;
  }
  // The arguments are taken by value, so they live in the coroutine's frame and are still valid
  // after the delay, when the caller's own may be gone.
  static QCoro::Task<> start(ScriptedStreams* self, kv::CameraEntity camera, std::function<void(int)> onError) {
    // The pause lets a test start another operation while this one is pending.
    co_await kv::delay(1);
    self->calls.push_back("start " + camera.devicePath());
    // The call is already recorded at this point, so refused starts are counted as well. The path
    // is not marked as running and no error handler is stored.
    if (self->failingStarts.count(camera.devicePath())) throw kv::Exception("start refused");
    self->running.insert(camera.devicePath());
    self->errorHandlers[camera.devicePath()] = std::move(onError);
  }
  static QCoro::Task<> stop(ScriptedStreams* self, std::string path) {
    co_await kv::delay(1);
    self->calls.push_back("stop " + path);
    self->running.erase(path);
  }
  int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
  // A stream error as the stream manager reports it: the worker is gone.
  void fail(const std::string& path, int code) {
    // The path is removed before the handler runs, so a handler that asks isStreaming gets false.
    // A path that never started has no handler, and at() throws for it.
    running.erase(path);
    errorHandlers.at(path)(code);
  }
};

class GridHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kv::SimulationNotifierRefactored::CameraPorts ports;
    // Discovery and main camera are read from the members at each call, so a test can change them
    // after SetUp.
    ports.discovery = [this]() { return discovery; };
    ports.mainCamera = [this]() { return mainCamera; };
    ports.clearMainSelectionLightweight = [this]() -> QCoro::Task<> {
      cameraCalls.push_back("clear main lightly");
      // From here on the mainCamera port reports no camera, so the holder sees the effect of its
      // own request.
      mainCamera.reset();
      co_return;
    };
    ports.handleStreamDisconnection = [this](const std::string& path) {
      cameraCalls.push_back("disconnect stream " + path);
      // Drops the stream without a "stop" entry in streams.calls, so a disconnection can be told
      // from a normal stop.
      streams.running.erase(path);
    };
    ports.releaseCamera = [this](kv::CameraEntity camera) -> QCoro::Task<kv::Result<kv::Unit>> {
      cameraCalls.push_back("release " + camera.devicePath());
      co_return kv::success();
    };
    ports.dropFromCameraCache = [this](const std::string& path) { cameraCalls.push_back("drop cache " + path); };
    ports.delay = [this](int ms) -> QCoro::Task<> {
      // Does not wait; the requested time is only noted, so long delays cost the tests nothing.
      delays.push_back(ms);
      // Notes how many starts of the two paths had taken place when each delay was asked for. The
      // entries match `delays` by index, which shows whether a restart came before or after a
      // given delay.
      restartsBeforeDelay.push_back(streams.count("start /dev/video5") + streams.count("start /dev/video6"));
      co_return;
    };
    // `ports` is moved from, so every port must be set before this line.
    holder = std::make_shared<kv::SimulationNotifierRefactored>(std::move(ports), streaming, record);
  }

  // Puts an initialised, open camera into `slot` (a configuration of type profile by default).
  void put(int slot, const std::string& path, kv::CameraConfigType type = kv::CameraConfigType::profile,
           bool open = true) {
    // run brings the task to its end, so the slot is filled when this returns.
    run(holder->assignCamera(withFormat(path, open), type, "day", 0, slot));
  }
  static kv::CameraEntity withFormat(const std::string& path, bool open = true) {
    // The camera gets a single format, 640 by 480 at 30, and index 0 selects it.
    return gridCamera(path, true, open)
        .copyWith({.formatList = std::vector<kv::CameraFormatEntity>{kv::CameraFormatEntity(0, 640, 480, 30,
                                                                                            kv::KyImageFormat::yuy2)},
                   .selectedFormatIndex = 0});
  }
  // The result of getSlot is used without a check, so `slot` must be one that the grid has.
  bool flagged(int slot) const { return holder->state().getSlot(slot)->isStreaming; }
  bool occupied(int slot) const { return holder->state().getSlot(slot)->hasCamera(); }
  // Matches the exact text "path day", so it counts only profiles named "day", the name that put
  // uses.
  int appliedTo(const std::string& path) const {
    return static_cast<int>(std::count(apply->applied.begin(), apply->applied.end(), path + " day"));
  }

  LogCapture log;
  // The members below depend on this order: `streaming` takes a port that points into `streams`
  // and shares `textures`, and `record` is built from the four fakes before it. Destruction runs
  // in reverse, so `streams` outlives the service member.
  ScriptedStreams streams;
  std::vector<std::int64_t> textureCreations;
  std::shared_ptr<kv::TextureManager> textures = std::make_shared<kv::TextureManager>(
      kv::TextureManager::Backend{[]() -> QCoro::Task<> { co_return; },
                                  [this](int, int, int) -> QCoro::Task<std::int64_t> {
                                    // The size after the push is the new texture's id, so the ids
                                    // are 1, 2, 3 and so on, and the vector's length is the number
                                    // of textures created.
                                    textureCreations.push_back(1);
                                    co_return static_cast<std::int64_t>(textureCreations.size());
                                  },
                                  {}});
  std::shared_ptr<kv::SimulationStreamingService> streaming =
      std::make_shared<kv::SimulationStreamingService>(streams.port(), textures);
  std::shared_ptr<FakeFirmwareInfo> firmware = std::make_shared<FakeFirmwareInfo>();
  // Filled before `record` is built, so the use case has two profiles to look up from the start.
  std::shared_ptr<FakeGetProfiles> profiles = [] {
    auto p = std::make_shared<FakeGetProfiles>();
    p->profiles = twoProfiles("Kovira Cam");
    return p;
  }();
  std::shared_ptr<FakeApplyProfile> apply = std::make_shared<FakeApplyProfile>();
  std::shared_ptr<FakeActivateOsp> osp = std::make_shared<FakeActivateOsp>();
  std::shared_ptr<kv::SimulationCameraNotifier> record = std::make_shared<kv::SimulationCameraNotifier>(
      std::make_shared<kv::AssignCameraToSlotUseCase>(firmware),
      std::make_shared<kv::ApplyCameraConfigurationUseCase>(apply, osp, profiles));
  // Empty by default: a test that sets neither member runs with no discovery result and no main
  // camera.
  std::optional<kv::CameraDiscoveryEntity> discovery;
  std::optional<kv::CameraEntity> mainCamera;
  std::vector<std::string> cameraCalls;
  std::vector<int> delays;
  std::vector<int> restartsBeforeDelay;
  std::shared_ptr<kv::SimulationNotifierRefactored> holder;
};

}  // namespace kvtest
