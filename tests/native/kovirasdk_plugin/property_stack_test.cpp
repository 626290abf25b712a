// The property layer of the application over the simulated SDK: what a user of the panel sees.

#include <map>
#include <set>

#include "core/app_services/camera_handle_service.h"
#include "core/platform/state/provider.h"
#include "features/property_controls/data/datasources/property_remote_data_sources.h"
#include "features/property_controls/data/repositories/property_repositories.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/utils/camera_property_refresh_utils.h"
#include "sim_fixture.h"

namespace {

using kv::IspPropertyType;
using kv::PropertyMode;
using kv::UvcPropertyType;
using namespace kvtest;

// Handles of the cameras the test opened.
class SimHandles : public kv::CameraHandleService {
 public:
  // The map holds a path only once open() has stored its handle; for any other path the answer is
  // nullopt, not a zero handle.
  std::optional<kv::KyCameraHandle> getCameraHandle(const std::string& path) override {
    auto it = handles.find(path);
    if (it == handles.end()) return std::nullopt;
    return kv::KyCameraHandle{it->second};
  }
  // Positive ids only: the -1 that initialize() gives for a path off the discovery list, and which
  // open() would store as it stands, is invalid here.
  bool validateHandle(const kv::KyCameraHandle& h) override { return h.handleId > 0; }
  void debugCameraHandles() override {}
  std::map<std::string, int64_t> handles;
};

// Real use cases, repositories and data sources run over the simulated SDK, with handles looked up
// in SimHandles. A test calls open() first, then loaded() for each property it touches, and
// compares the holder's state with what value() or cameraValue() reads from the camera directly.
class SimPropertyStackTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    handles = std::make_shared<SimHandles>();
    auto uvcRepo = std::make_shared<kv::UvcPropertyRepositoryImpl>(
        std::make_shared<kv::UvcPropertyRemoteDataSourceImpl>(), handles);
    auto ispRepo = std::make_shared<kv::IspPropertyRepositoryImpl>(
        std::make_shared<kv::IspPropertyRemoteDataSourceImpl>(), handles);
    auto uvc = std::make_shared<kv::UvcPropertyUseCases>(std::make_shared<kv::GetUvcPropertyUseCase>(uvcRepo),
                                                         std::make_shared<kv::SetUvcPropertyUseCase>(uvcRepo),
                                                         std::make_shared<kv::GetUvcPropertyRangeUseCase>(uvcRepo),
                                                         std::make_shared<kv::ResetUvcPropertyUseCase>(uvcRepo));
    auto isp = std::make_shared<kv::IspPropertyUseCases>(std::make_shared<kv::GetIspPropertyUseCase>(ispRepo),
                                                         std::make_shared<kv::SetIspPropertyUseCase>(ispRepo),
                                                         std::make_shared<kv::GetIspPropertyRangeUseCase>(ispRepo),
                                                         std::make_shared<kv::ResetIspPropertyUseCase>(ispRepo));
    container = std::make_unique<kv::ProviderContainer>();
    container->overrideProvider(kv::uvcPropertyUseCasesProvider, [uvc](kv::Ref&) { return uvc; });
    container->overrideProvider(kv::ispPropertyUseCasesProvider, [isp](kv::Ref&) { return isp; });
    // Captures this and not a camera: main is still empty here, and the provider takes its value
    // from the member when it is evaluated, so open() has to come before the first read.
    container->overrideProvider(kv::propertyMainCameraProvider, [this](kv::Ref&) { return main; });
  }
  void TearDown() override {
    // Subscriptions go before the container they were made from, and the container before the base
    // class checks for leftover buffers and resets the simulator.
    subscriptions.clear();
    container.reset();
    SimTest::TearDown();
  }

  kv::CameraEntity open(const std::string& path, const std::string& name, kv::ControlMode mode) {
    handles->handles[path] = openCamera(path);
    kv::CameraEntity camera(kv::CameraFields{.deviceName = name, .devicePath = path, .controlMode = mode});
    main = camera;
    return camera;
  }
  std::shared_ptr<kv::BasePropertyNotifier> loaded(const kv::PropertyKey& key) {
    // The empty callback is there to keep the provider listened to; the subscription is stored so
    // that this lasts until TearDown().
    subscriptions.push_back(container->listen(kv::propertyProvider(key), [] {}));
    auto holder = container->read(kv::propertyProvider(key));
    // An EXPECT and not an ASSERT, so after a timeout the holder is still returned and the test
    // goes on.
    EXPECT_TRUE(waitUntil([&] { return !holder->state().isLoading && holder->state().property.has_value(); }));
    return holder;
  }
  // Every ISP holder the panel shows, as the panel watches them.
  void watchPanel(const kv::CameraEntity& camera) {
    for (auto type : kv::IspSectionConfig::getPropertiesForCamera(camera.isSupportEHDR())) {
      loaded(kv::ispKey(camera, type));
    }
  }
  // The property ids the simulated camera was asked for.
  std::set<int> readIds() {
    std::set<int> ids;
    // Logged arguments are [handle, id], so index 1 is the id. The set drops repeats: it tells
    // which ids were read, not how often.
    for (const auto& args : sim().callsOf("getISPImageProcessing")) ids.insert(args.at(1).get<int>());
    return ids;
  }
  static std::set<int> panelIds(const kv::CameraEntity& camera) {
    std::set<int> ids;
    for (auto type : kv::IspSectionConfig::getPropertiesForCamera(camera.isSupportEHDR())) ids.insert(kv::value(type));
    return ids;
  }
  // Asks the camera through the channel, past the holders, so a value that only the holder
  // believes in is not mistaken for a stored one.
  json cameraValue(const std::string& method, int64_t handle, int id) {
    return value(method, json{handle, id})["value"];
  }

  std::shared_ptr<SimHandles> handles;
  std::optional<kv::CameraEntity> main;
  std::unique_ptr<kv::ProviderContainer> container;
  std::vector<kv::ProviderSubscription> subscriptions;
};

TEST_F(SimPropertyStackTest, UvcControlsLoadWriteRefuseAndReset) {
  auto camera = open(kUsbCamera, "Kovira KV-0821-C12-M", kv::ControlMode::uvc);
  const int64_t h = handles->handles[kUsbCamera];
  auto brightness = loaded(kv::uvcKey(camera, UvcPropertyType::brightness));
  EXPECT_EQ(brightness->state().range, (kv::PropertyRangeEntity{-64, 64, 1, 0}));

  kvtest::run(brightness->updateValue(20));
  EXPECT_FALSE(brightness->state().failure.has_value());
  EXPECT_EQ(cameraValue("getUVCImageProcessing", h, 0), 20);

  // 65 is one past the upper bound of 64. The camera refuses it with -1, and the expected text
  // shows how the layers above wrap that message.
  kvtest::run(brightness->updateValue(65));
  EXPECT_EQ(brightness->state().failure->message(),
            "Set property failed: Exception: Error during set UVC property brightness: Exception: Failed to set UVC "
            "image processing (code: -1)");
  EXPECT_EQ(brightness->state().property->value(), 20) << "the camera kept its value";

  auto exposure = loaded(kv::uvcKey(camera, UvcPropertyType::exposure));
  EXPECT_EQ(exposure->state().property->mode(), PropertyMode::auto_);
  kvtest::run(exposure->setMode(PropertyMode::manual));
  kvtest::run(exposure->updateValue(900));
  // Switching to manual comes first because the control starts in auto; the camera then holds 900
  // with flag 0.
  EXPECT_EQ(value("getUVCImageProcessing", json{h, 14}), (json{{"value", 900}, {"flag", 0}}));
  kvtest::run(exposure->resetToDefault());
  ASSERT_TRUE(waitUntil([&] { return !exposure->state().isLoading; }));
  // Reset restores the mode as well as the value: 900 in manual becomes 156 in auto.
  EXPECT_EQ(exposure->state().property, kv::UvcPropertyEntity(UvcPropertyType::exposure, 156, PropertyMode::auto_));
}

TEST_F(SimPropertyStackTest, IspWritesAreClampedByTheCameraAndTheRefreshShowsIt) {
  auto camera = open(kUsbCamera, "Kovira KV-0821-C12-M", kv::ControlMode::isp);
  const int64_t h = handles->handles[kUsbCamera];
  auto contrast = loaded(kv::ispKey(camera, IspPropertyType::contrast));
  kvtest::run(contrast->updateValue(500));
  // Unlike the UVC write of 65, this out-of-range write is not refused: the camera stores 500 as
  // 100.
  EXPECT_EQ(cameraValue("getISPImageProcessing", h, 1), 100);

  auto mode = loaded(kv::ispKey(camera, IspPropertyType::exposureMode));
  kvtest::run(mode->updateValue(7));
  EXPECT_NE(mode->state().failure->message().find("Failed to set ISP image processing (code: -1)"), std::string::npos);
  EXPECT_EQ(mode->state().property->value(), 1);

  // loaded() has read properties already; without clearing, their ids would count as the refresh's
  // own.
  sim().clearCallLog();
  kvtest::run(
      kv::CameraPropertyRefreshUtils::refreshPropertiesAfterStreaming(*container, camera, "CameraPreviewSection"));
  // Set equality works both ways: the refresh reads every id of the panel, though two holders were
  // loaded here, and no id outside it.
  EXPECT_EQ(readIds(), panelIds(camera));
  EXPECT_EQ(contrast->state().property->value(), 100) << "the refresh shows what the camera holds";
}

TEST_F(SimPropertyStackTest, ReapplyAfterAStreamStartWritesTheHeldLimits) {
  auto camera = open(kMipiCamera, "Kovira KV-0234-C2-M", kv::ControlMode::isp);
  const int64_t h = handles->handles[kMipiCamera];
  auto minTime = loaded(kv::ispKey(camera, IspPropertyType::exposureMinTime));
  auto maxTime = loaded(kv::ispKey(camera, IspPropertyType::exposureMaxTime));
  auto quality = loaded(kv::ispKey(camera, IspPropertyType::jpegQuality));
  // Loaded but never written, so the reapply below has a holder it must leave out: its id is not
  // among the expected writes.
  loaded(kv::ispKey(camera, IspPropertyType::exposureMode));
  kvtest::run(minTime->updateValue(500));
  kvtest::run(maxTime->updateValue(20000));
  kvtest::run(quality->updateValue(70));
  // The camera forgets them (as a stream start may); the holders still hold them.
  EXPECT_EQ(value("setISPImageProcessingDefault", json::array({h})), 0);
  // 10 in place of 500 shows that the camera really dropped the limit, so the 500 read later can
  // come only from the reapply.
  EXPECT_EQ(cameraValue("getISPImageProcessing", h, 7), 10);

  sim().clearCallLog();
  kvtest::run(kv::CameraPropertyRefreshUtils::reapplyIspPropertiesBeforeStreaming(*container, camera));
  // Compared as a vector, so the order and the count matter as well: minimum time (7), maximum
  // time (8), then JPEG quality (20), each as [handle, id, value].
  EXPECT_EQ(sim().callsOf("setISPImageProcessing"),
            (std::vector<json>{json{h, 7, 500}, json{h, 8, 20000}, json{h, 20, 70}}));
  EXPECT_EQ(cameraValue("getISPImageProcessing", h, 7), 500);
  EXPECT_EQ(cameraValue("getISPImageProcessing", h, 20), 70);

  sim().clearCallLog();
  kvtest::run(
      kv::CameraPropertyRefreshUtils::refreshPropertiesAfterStreaming(*container, camera, "CameraFormatProvider"));
  EXPECT_EQ(readIds(), panelIds(camera)) << "no eHDR on this camera";
  EXPECT_EQ(panelIds(camera).size(), 20u);
}

}  // namespace
