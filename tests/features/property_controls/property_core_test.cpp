/*
 * Exercises the property controls from the holder a widget would watch down to the recorded SDK
 * calls. The fixture joins real use cases, repositories and data sources to a fake channel handler
 * and a fake handle service, then overrides the two bundle providers with the result. A test
 * obtains a holder through the provider container, writes to it, and compares the holder's state
 * with the calls the fake handler saw. Replies set with "on" stay in force, while those set with
 * "once" serve a single call ahead of them, which is how one refused or unanswered write is
 * staged.
 */
#include <gtest/gtest.h>

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "features/property_controls/data/datasources/property_remote_data_sources.h"
#include "features/property_controls/data/repositories/property_repositories.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"

namespace {

using kv::json;
using kvtest::FakeChannelHandler;

// Gives each known path its own handle, 7 for /dev/video0 and 9 for /dev/video2, so the first
// argument of a recorded call tells which camera it went to. Other paths have no handle.
class FakeHandles : public kv::CameraHandleService {
 public:
  std::optional<kv::KyCameraHandle> getCameraHandle(const std::string& path) override {
    if (path == "/dev/video0") return kv::KyCameraHandle{7};
    if (path == "/dev/video2") return kv::KyCameraHandle{9};
    return std::nullopt;
  }
  bool validateHandle(const kv::KyCameraHandle& h) override { return h.handleId > 0; }
  void debugCameraHandles() override {}
};

kv::CameraEntity camera(const std::string& path) { return kv::CameraEntity(kv::CameraFields{.devicePath = path}); }

TEST(PropertyTypesTest, IdsNamesAndKeys) {
  EXPECT_EQ(kv::value(kv::UvcPropertyType::focus), 16);
  EXPECT_EQ(kv::value(kv::IspPropertyType::ehdrRatioMax), 26);
  EXPECT_EQ(kv::displayName(kv::IspPropertyType::jpegQuality), "Mjpg Quality");
  // A flag of 2 is neither of the two values that writes send, 0 for manual and 1 for auto, and it
  // is read as manual.
  EXPECT_EQ(kv::propertyModeFromFlag(2), kv::PropertyMode::manual);
  EXPECT_EQ(kv::uvcAllProperties().size(), 12u);
  EXPECT_EQ(kv::IspSectionConfig::getPropertiesForCamera(false).size(), 20u);
  EXPECT_EQ(kv::IspSectionConfig::getPropertiesForCamera(true).size(), 25u);
  // Same path but a different device name: the two keys must still be equal, or one camera's
  // property would end up with two holders. The family does count, so brightness under UVC and
  // brightness under ISP are different keys.
  kv::CameraFields other{.deviceName = "other", .devicePath = "/dev/video0"};
  EXPECT_EQ(kv::PropertyKey(kv::uvcKey(camera("/dev/video0"), kv::UvcPropertyType::gain)),
            kv::PropertyKey(kv::uvcKey(kv::CameraEntity(other), kv::UvcPropertyType::gain)));
  EXPECT_FALSE(kv::PropertyKey(kv::uvcKey(camera("/dev/video0"), kv::UvcPropertyType::brightness)) ==
               kv::PropertyKey(kv::ispKey(camera("/dev/video0"), kv::IspPropertyType::brightness)));
  EXPECT_EQ(kv::IspPropertyEntity(kv::IspPropertyType::exposureTime, 5, kv::PropertyMode::auto_).toString(),
            "IspPropertyEntity(type: IspPropertyType.exposureTime, value: 5, mode: PropertyMode.auto)");
  // An empty reply is not an error for a range. The fields fall back to min 0, max 100, step 1 and
  // default 0.
  EXPECT_EQ(kv::PropertyRangeModel::fromSdkResponse(json::object()), (kv::PropertyRangeEntity{0, 100, 1, 0}));
}

class PropertyCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk = FakeChannelHandler::install("kovirasdk");
    sdk->on("getUVCImageProcessing", FakeChannelHandler::value(json{{"value", 40}, {"flag", 0}}));
    sdk->on("getISPImageProcessing", FakeChannelHandler::value(json{{"value", 40}, {"flag", 0}}));
    sdk->on("getUVCImageProcessingRange",
            FakeChannelHandler::value(json{{"min", 0}, {"max", 255}, {"step", 1}, {"default", 50}}));
    sdk->on("getISPImageProcessingRange",
            FakeChannelHandler::value(json{{"min", 0}, {"max", 255}, {"step", 1}, {"default", 50}}));
    // A write is answered with a status code, and 0 means accepted. Tests queue a negative code to
    // have one write refused.
    sdk->on("setUVCImageProcessing", FakeChannelHandler::value(0));
    sdk->on("setISPImageProcessing", FakeChannelHandler::value(0));
    auto handles = std::make_shared<FakeHandles>();
    auto uvcRepo = std::make_shared<kv::UvcPropertyRepositoryImpl>(
        std::make_shared<kv::UvcPropertyRemoteDataSourceImpl>(), handles);
    auto ispRepo = std::make_shared<kv::IspPropertyRepositoryImpl>(
        std::make_shared<kv::IspPropertyRemoteDataSourceImpl>(), handles);
    uvc = std::make_shared<kv::UvcPropertyUseCases>(std::make_shared<kv::GetUvcPropertyUseCase>(uvcRepo),
                                                    std::make_shared<kv::SetUvcPropertyUseCase>(uvcRepo),
                                                    std::make_shared<kv::GetUvcPropertyRangeUseCase>(uvcRepo),
                                                    std::make_shared<kv::ResetUvcPropertyUseCase>(uvcRepo));
    isp = std::make_shared<kv::IspPropertyUseCases>(std::make_shared<kv::GetIspPropertyUseCase>(ispRepo),
                                                    std::make_shared<kv::SetIspPropertyUseCase>(ispRepo),
                                                    std::make_shared<kv::GetIspPropertyRangeUseCase>(ispRepo),
                                                    std::make_shared<kv::ResetIspPropertyUseCase>(ispRepo));
    // Both overrides must be in place before a test reads a property provider, because the bundle
    // providers throw when they are read without one.
    container.overrideProvider(kv::uvcPropertyUseCasesProvider, [this](kv::Ref&) { return uvc; });
    container.overrideProvider(kv::ispPropertyUseCasesProvider, [this](kv::Ref&) { return isp; });
  }
  void TearDown() override {
    // The timeout setter and the handler registry are static, so whatever a test leaves there
    // would carry over into the next one.
    kv::KoviraSDKService::setIspWriteTimeoutMsForTesting(0);
    kv::ChannelRegistry::instance().removeHandler("kovirasdk");
  }

  // Returns a holder whose first load is complete. The subscription comes before the read because
  // a holder without a listener is disposed. Waiting for the range is enough to know that the
  // value is there too, since the range is read after it.
  std::shared_ptr<kv::BasePropertyNotifier> loaded(const kv::PropertyKey& key) {
    subs.push_back(container.listen(kv::propertyProvider(key), [] {}));
    auto holder = container.read(kv::propertyProvider(key));
    EXPECT_TRUE(kvtest::waitUntil([&] { return holder->state().range.has_value(); }));
    return holder;
  }

  std::shared_ptr<FakeChannelHandler> sdk;
  std::shared_ptr<kv::UvcPropertyUseCases> uvc;
  std::shared_ptr<kv::IspPropertyUseCases> isp;
  kv::ProviderContainer container;
  // Keeps the holders watched until the test ends. Declared after the container, so the
  // subscriptions are destroyed before it.
  std::vector<kv::ProviderSubscription> subs;
};

TEST_F(PropertyCoreTest, RefusedUvcWriteRestoresAndShowsTheNestedText) {
  auto holder = loaded(kv::uvcKey(camera("/dev/video0"), kv::UvcPropertyType::brightness));
  EXPECT_EQ(sdk->callsOf("getUVCImageProcessing").at(0).arguments, (json{7, 0}));
  sdk->once("setUVCImageProcessing", FakeChannelHandler::value(-1));
  kvtest::run(holder->updateValue(80));
  // Handle 7, property id 0 for brightness, value 80, and flag 0 because the loaded mode was
  // manual.
  EXPECT_EQ(sdk->callsOf("setUVCImageProcessing").at(0).arguments, (json{7, 0, 80, 0}));
  // Both the rollback and the re-read give 40 here, so this shows only that the refused 80 did not
  // stay.
  EXPECT_EQ(holder->state().property->value(), 40);
  EXPECT_EQ(holder->state().failure->message(),
            "Set property failed: Exception: Error during set UVC property brightness: Exception: Failed to set UVC "
            "image processing (code: -1)");
  EXPECT_EQ(sdk->countOf("getUVCImageProcessing"), 2);  // re-read after the failed write
}

TEST_F(PropertyCoreTest, WriteGoesToTheKeysCamera) {
  auto holder = loaded(kv::ispKey(camera("/dev/video2"), kv::IspPropertyType::contrast));
  kvtest::run(holder->updateValue(12));
  // Handle 9 belongs to /dev/video2, the camera in the key. An ISP write has three arguments, as
  // it carries no flag.
  EXPECT_EQ(sdk->callsOf("setISPImageProcessing").at(0).arguments, (json{9, 1, 12}));
  EXPECT_FALSE(holder->state().failure.has_value());
}

TEST_F(PropertyCoreTest, IspWriteWithoutAnswerGivesTheOldValueAndTheFixedText) {
  // Shortens the wait to 30 ms, so the unanswered write below ends quickly with a timeout.
  kv::KoviraSDKService::setIspWriteTimeoutMsForTesting(30);
  auto holder = loaded(kv::ispKey(camera("/dev/video0"), kv::IspPropertyType::exposureTime));
  sdk->once("setISPImageProcessing", FakeChannelHandler::never());
  kvtest::run(holder->updateValue(99));
  EXPECT_EQ(holder->state().property->value(), 40);
  // The holder replaces the nested timeout text with this fixed sentence, whereas a refused write
  // keeps its nested text.
  EXPECT_EQ(holder->state().failure->message(),
            "Camera did not respond. This may be a hardware issue. Please try again.");
}

TEST_F(PropertyCoreTest, AnEarlierFailedWriteKeepsTheLaterValue) {
  auto holder = loaded(kv::uvcKey(camera("/dev/video0"), kv::UvcPropertyType::contrast));
  // The first write is refused after 40 ms and the second is never answered. A UVC write has no
  // time limit, so the failure awaited below can come only from the first.
  sdk->once("setUVCImageProcessing", FakeChannelHandler::value(-1, 40));
  sdk->once("setUVCImageProcessing", FakeChannelHandler::never());
  auto first = holder->updateValue(60);
  auto second = holder->updateValue(70);
  EXPECT_TRUE(kvtest::waitUntil([&] { return holder->state().failure.has_value(); }));
  // The older write's failure is shown, but it must not roll the value back to 40 while the newer
  // 70 is pending. The single read counted next is the one from the load, so no re-read was
  // started either.
  EXPECT_EQ(holder->state().property->value(), 70);
  EXPECT_EQ(sdk->countOf("getUVCImageProcessing"), 1);
}

TEST_F(PropertyCoreTest, DisposedHolderPublishesNothing) {
  // The reply takes 30 ms, and nothing listens to the holder, so it is disposed while its read is
  // still under way. Pumping for 100 ms lets the late reply arrive before the checks.
  sdk->on("getUVCImageProcessing", FakeChannelHandler::value(json{{"value", 40}, {"flag", 0}}, 30));
  auto holder = container.read(kv::propertyProvider(kv::uvcKey(camera("/dev/video0"), kv::UvcPropertyType::gamma)));
  int changes = 0;
  QObject::connect(holder.get(), &kv::NotifierBase::changed, [&] { ++changes; });
  kvtest::pump(100);
  EXPECT_FALSE(holder->mounted());
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(holder->state().property.has_value());
}

TEST_F(PropertyCoreTest, GainIsOffWhileExposureIsAuto) {
  // The second argument is the property id. Exposure, id 14, answers with flag 1 and is in auto
  // mode, while gain gets flag 0 and is manual.
  sdk->on("getUVCImageProcessing", FakeChannelHandler::computed([](const json& args) {
            return json{{"value", 10}, {"flag", args[1].get<int>() == 14 ? 1 : 0}};
          }));
  auto gainKey = kv::uvcKey(camera("/dev/video0"), kv::UvcPropertyType::gain);
  loaded(kv::uvcKey(camera("/dev/video0"), kv::UvcPropertyType::exposure));
  loaded(gainKey);
  auto unified = container.read(kv::unifiedPropertyStateProvider(gainKey));
  ASSERT_TRUE(unified.has_value());
  // Gain has its own value and is in manual mode, yet it counts as disabled, because the unified
  // state also looks at the exposure mode of the same camera.
  EXPECT_TRUE(unified->hasValidData());
  EXPECT_FALSE(unified->isEnabled());
}

}  // namespace
