/*
 * Covers the repositories and the layers under them, with a fake SDK channel at the bottom and no
 * holders involved. Each test calls a repository or a bulk use case, then checks the arguments
 * that reached the channel and the result that came back, where the left side is a failure and the
 * right side a value. The checks pin the property ids, the use of the mode flag, the exact failure
 * texts, the two ISP write timeouts, and what reset and bulk reads do when a step fails.
 */
#include <gtest/gtest.h>

#include "features/property_controls/data/models/sdk_property_members.h"
#include "property_test_fixture.h"

namespace {

using kv::IspPropertyType;
using kv::json;
using kv::PropertyMode;
using kv::UvcPropertyType;
using kvtest::FakeChannelHandler;
using kvtest::propertyCamera;

// Sets the flag only once the write has finished. The parameters are taken by value so that the
// coroutine owns them while it is suspended; a reference could dangle if the caller went on first.
// The shared flag likewise stays valid for whichever side lives longer.
QCoro::Task<> writeAndMark(std::shared_ptr<kv::UvcPropertyRepositoryImpl> repository, kv::CameraEntity camera,
                           std::shared_ptr<bool> done) {
  co_await repository->setProperty(camera, kv::UvcPropertyEntity(UvcPropertyType::zoom, 1, PropertyMode::manual));
  *done = true;
}

class PropertyDataLayerTest : public kvtest::PropertyFixture {
 protected:
  kv::CameraEntity cam = propertyCamera("/dev/video0");
};

TEST_F(PropertyDataLayerTest, EveryTypeReachesTheSdkUnderItsOwnId) {
  for (auto type : kv::allUvcPropertyTypes()) {
    // Cleared for each type, so that the first recorded call belongs to the type under test and
    // not to an earlier round.
    sdk->clearCalls();
    auto read = kvtest::run(uvcRepository->getProperty(cam, type));
    ASSERT_TRUE(read.isRight()) << kv::toString(type);
    EXPECT_EQ(sdk->callsOf("getUVCImageProcessing").at(0).arguments, (json{7, kv::value(type)}));
    kvtest::run(uvcRepository->getPropertyRange(cam, type));
    EXPECT_EQ(sdk->callsOf("getUVCImageProcessingRange").at(0).arguments, (json{7, kv::value(type)}));
  }
  for (auto type : kv::allIspPropertyTypes()) {
    sdk->clearCalls();
    kvtest::run(ispRepository->getProperty(cam, type));
    EXPECT_EQ(sdk->callsOf("getISPImageProcessing").at(0).arguments, (json{7, kv::value(type)}));
    kvtest::run(ispRepository->setProperty(cam, kv::IspPropertyEntity(type, 3, PropertyMode::auto_)));
    // For contrast, whose id is 1, this expects {7, 1, 3}: handle, id and value. The entity was
    // given auto mode, which leaves no trace in the call.
    EXPECT_EQ(sdk->callsOf("setISPImageProcessing").at(0).arguments, (json{7, kv::value(type), 3}))
        << "an ISP write sends no flag, whatever the mode";
  }
}

TEST_F(PropertyDataLayerTest, TheSdkTableGivesEveryTypeItsNamesakeAndAnUnknownIdNoProperty) {
  // The type lists and the SDK tables are pinned to the same sizes, so a type added on one side
  // only fails here. The loops then match each type with its row by name and by id.
  ASSERT_EQ(kv::allUvcPropertyTypes().size(), 17u);
  ASSERT_EQ(kv::allIspPropertyTypes().size(), 27u);
  EXPECT_EQ(kv::kUvcSdkProperties.size(), 17u);
  EXPECT_EQ(kv::kIspSdkProperties.size(), 27u);
  for (auto type : kv::allUvcPropertyTypes()) {
    const auto member = kv::sdkPropertyOf(type);
    ASSERT_TRUE(member.has_value()) << kv::toString(type);
    EXPECT_EQ(kv::memberName(*member), kv::memberName(type));
    EXPECT_EQ(kv::propertyId(*member), kv::value(type));
  }
  for (auto type : kv::allIspPropertyTypes()) {
    const auto member = kv::sdkPropertyOf(type);
    ASSERT_TRUE(member.has_value()) << kv::toString(type);
    EXPECT_EQ(kv::memberName(*member), kv::memberName(type));
    EXPECT_EQ(kv::propertyId(*member), kv::value(type));
  }

  // An id without a row is never sent as another property (brightness, or the SDK's ehdrAtmWeight at 27).
  struct Case {
    kv::PropertyType type;
    std::string named;
  };
  // UVC ids end with focus at 16 and ISP ids with ehdrRatioMax at 26, so 17 and 27 are the first
  // ids past each list, and 99 lies far outside. No enumerator has these values, hence the casts.
  const std::vector<Case> cases = {
      {static_cast<UvcPropertyType>(17), "No SDK property for UVC property id 17"},
      {static_cast<IspPropertyType>(27), "No SDK property for ISP property id 27"},
      {static_cast<IspPropertyType>(99), "No SDK property for ISP property id 99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    // The base class reference lets one loop body serve both families. The repository has to match
    // the family of the type, which the property type itself can tell.
    auto& repository = kv::isUvc(c.type) ? static_cast<kv::BasePropertyRepository&>(*uvcRepository)
                                         : static_cast<kv::BasePropertyRepository&>(*ispRepository);
    sdk->clearCalls();
    auto written = kvtest::run(repository.setProperty(cam, kv::BasePropertyEntity(c.type, 3, PropertyMode::manual)));
    ASSERT_TRUE(written.isLeft());
    // The text lacks the "Error during" part that a refused SDK call has, because the id lookup
    // fails before any call is made.
    EXPECT_EQ(written.leftValue().message(), "Set property failed: Exception: " + c.named);
    auto read = kvtest::run(repository.getProperty(cam, c.type));
    ASSERT_TRUE(read.isLeft());
    EXPECT_EQ(read.leftValue().message(), "Get property failed: Exception: " + c.named);
    auto range = kvtest::run(repository.getPropertyRange(cam, c.type));
    ASSERT_TRUE(range.isLeft());
    EXPECT_EQ(range.leftValue().message(), "Get property range failed: Exception: " + c.named);
    auto reset = kvtest::run(repository.resetPropertyToDefault(cam, c.type));
    ASSERT_TRUE(reset.isLeft());
    // The calls were cleared at the start of the case, so this covers the write, the read, the
    // range read and the reset together.
    EXPECT_TRUE(sdk->calls().empty()) << "nothing reaches the SDK";
  }
}

TEST_F(PropertyDataLayerTest, UvcWritesSendTheModeAsFlag) {
  kvtest::run(
      uvcRepository->setProperty(cam, kv::UvcPropertyEntity(UvcPropertyType::exposure, 156, PropertyMode::auto_)));
  kvtest::run(uvcRepository->setProperty(cam, kv::UvcPropertyEntity(UvcPropertyType::gain, 12, PropertyMode::manual)));
  auto calls = sdk->callsOf("setUVCImageProcessing");
  ASSERT_EQ(calls.size(), 2u);
  // The last argument is the mode: 1 for auto and 0 for manual. Exposure is id 14 with value 156,
  // gain is id 9 with value 12.
  EXPECT_EQ(calls[0].arguments, (json{7, 14, 156, 1}));
  EXPECT_EQ(calls[1].arguments, (json{7, 9, 12, 0}));
}

TEST_F(PropertyDataLayerTest, ReadRepliesBecomeEntities) {
  struct Case {
    json reply;
    std::optional<PropertyMode> mode;  // none: a failure
  };
  // Only flag 1 means auto, so 2 becomes manual. A missing flag or a value sent as text is a
  // failure, with no default filled in, unlike a range reply.
  const std::vector<Case> cases{
      {json{{"value", 5}, {"flag", 1}}, PropertyMode::auto_},  {json{{"value", 5}, {"flag", 0}}, PropertyMode::manual},
      {json{{"value", 5}, {"flag", 2}}, PropertyMode::manual}, {json{{"value", 5}}, std::nullopt},
      {json{{"value", "5"}, {"flag", 0}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    sdk->once("getISPImageProcessing", FakeChannelHandler::value(c.reply));
    auto read = kvtest::run(ispRepository->getProperty(cam, IspPropertyType::contrast));
    // A failed read has no right side, so the case ends before the entity is compared.
    if (!c.mode) {
      ASSERT_TRUE(read.isLeft());
      EXPECT_EQ(read.leftValue().kind(), kv::Failure::Kind::serverFailure);
      continue;
    }
    ASSERT_TRUE(read.isRight());
    EXPECT_EQ(read.rightValue(), kv::IspPropertyEntity(IspPropertyType::contrast, 5, *c.mode));
  }
}

TEST_F(PropertyDataLayerTest, FailuresCarryTheNestedTexts) {
  sdk->once("setUVCImageProcessing", FakeChannelHandler::value(-1));
  auto refused = kvtest::run(
      uvcRepository->setProperty(cam, kv::UvcPropertyEntity(UvcPropertyType::brightness, 80, PropertyMode::manual)));
  ASSERT_TRUE(refused.isLeft());
  // The text nests from the inside out: the SDK status code, then the property concerned, then the
  // repository operation. Holders show this text as it is, so a change of wording in one layer is
  // visible to the user.
  EXPECT_EQ(refused.leftValue().message(),
            "Set property failed: Exception: Error during set UVC property brightness: Exception: Failed to set UVC "
            "image processing (code: -1)");

  sdk->once("setISPImageProcessing", FakeChannelHandler::value(-5));
  auto ispRefused = kvtest::run(
      ispRepository->setProperty(cam, kv::IspPropertyEntity(IspPropertyType::jpegQuality, 80, PropertyMode::manual)));
  EXPECT_EQ(ispRefused.leftValue().message(),
            "Set property failed: Exception: Error during set ISP property jpegQuality: Exception: Failed to set ISP "
            "image processing (code: -5)");

  sdk->once("getISPImageProcessingRange", FakeChannelHandler::error("NOT_SUPPORTED", "not here"));
  auto range = kvtest::run(ispRepository->getPropertyRange(cam, IspPropertyType::ehdrMode));
  ASSERT_TRUE(range.isLeft());
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // "starts with". The rest of the text comes from the channel error and is left open.
  EXPECT_EQ(range.leftValue().message().rfind("Get property range failed: Exception: Error during get ISP property "
                                              "range for ehdrMode: Exception: ",
                                              0),
            0u)
      << range.leftValue().message();

  // This path has no camera handle. The read fails at that step, and the count below confirms that
  // no call was sent with a missing handle.
  auto lost = kvtest::run(uvcRepository->getProperty(propertyCamera("/dev/video5"), UvcPropertyType::gain));
  ASSERT_TRUE(lost.isLeft());
  EXPECT_EQ(lost.leftValue().message(),
            "Get property failed: Exception: Camera handle not found for device index /dev/video5");
  EXPECT_EQ(sdk->countOf("getUVCImageProcessing"), 0);
}

TEST_F(PropertyDataLayerTest, IspWriteWithoutAnswerTimesOutUvcWriteWaits) {
  // An ISP write is bounded twice, once in the SDK service and once in the data source, and the
  // shorter bound decides which text appears. Here the service gives up after 30 ms. Its text
  // still says 1 second, as the wording does not follow the value set for testing.
  kv::KoviraSDKService::setIspWriteTimeoutMsForTesting(30);
  sdk->once("setISPImageProcessing", FakeChannelHandler::never());
  auto timedOut = kvtest::run(
      ispRepository->setProperty(cam, kv::IspPropertyEntity(IspPropertyType::zoom, 200, PropertyMode::manual)));
  ASSERT_TRUE(timedOut.isLeft());
  EXPECT_EQ(
      timedOut.leftValue().message(),
      "Set property failed: Exception: Error during set ISP property zoom: Exception: Timeout: SDK did not respond "
      "within 1 seconds");

  // The data source's own bound, when the service's is longer.
  kv::KoviraSDKService::setIspWriteTimeoutMsForTesting(5000);
  // Now the data source gives up after 30 ms, long before the service's 5000 ms. Its text names
  // the property and says 2 seconds, again whatever the value set.
  kv::IspPropertyRemoteDataSourceImpl::setWriteTimeoutMsForTesting(30);
  sdk->once("setISPImageProcessing", FakeChannelHandler::never());
  auto bounded = kvtest::run(
      ispRepository->setProperty(cam, kv::IspPropertyEntity(IspPropertyType::zoom, 200, PropertyMode::manual)));
  EXPECT_EQ(bounded.leftValue().message(),
            "Set property failed: Exception: Error during set ISP property zoom: Exception: Timeout: set ISP property "
            "zoom did not complete within 2 seconds");

  sdk->once("setUVCImageProcessing", FakeChannelHandler::never());
  auto done = std::make_shared<bool>(false);
  // Started but not waited for, since running it to the end would block on a reply that never
  // comes. The 100 ms pumped next are more than three times the 30 ms bound that ended the ISP
  // write.
  auto pending = writeAndMark(uvcRepository, cam, done);
  kvtest::pump(100);
  EXPECT_FALSE(*done) << "a UVC write has no time limit";
}

TEST_F(PropertyDataLayerTest, ResetWritesTheDefaultInAutoMode) {
  // The reply leaves out the step, which a reset does not need. The default of 50 goes out as {7,
  // 7, 50, 1}: handle, id 7 for white balance, value, and the auto flag.
  sdk->once("getUVCImageProcessingRange", FakeChannelHandler::value(json{{"min", 0}, {"max", 100}, {"default", 50}}));
  auto reset = kvtest::run(uvcRepository->resetPropertyToDefault(cam, UvcPropertyType::whiteBalance));
  ASSERT_TRUE(reset.isRight());
  EXPECT_EQ(sdk->callsOf("setUVCImageProcessing").at(0).arguments, (json{7, 7, 50, 1}));

  // Without a range there is no default to write. The reset ends with the range failure nested in
  // its own text, and no write is sent.
  sdk->once("getISPImageProcessingRange", FakeChannelHandler::error("FAILED", "no range"));
  auto failed = kvtest::run(ispRepository->resetPropertyToDefault(cam, IspPropertyType::contrast));
  ASSERT_TRUE(failed.isLeft());
  EXPECT_EQ(
      failed.leftValue().message().rfind("Reset property to default failed: Exception: Get property range failed: ", 0),
      0u)
      << failed.leftValue().message();
  EXPECT_EQ(sdk->countOf("setISPImageProcessing"), 0);
}

TEST_F(PropertyDataLayerTest, BulkReadSkipsFailuresAndKeepsOrder) {
  // Replies depend on the id in the second argument. Contrast, id 1, gets a malformed reply, while
  // the others get ten times their id: 0 for brightness and 20 for saturation, id 2.
  sdk->on("getISPImageProcessing", FakeChannelHandler::computed([](const json& args) -> json {
            if (args[1] == 1) return json{{"bad", true}};
            return json{{"value", args[1].get<int>() * 10}, {"flag", 0}};
          }));
  auto get = std::make_shared<kv::GetIspPropertyUseCase>(ispRepository);
  kv::BulkIspPropertyUseCase bulk(std::make_shared<kv::SetIspPropertyUseCase>(ispRepository), get);
  auto read = kvtest::run(bulk.getMultipleProperties(
      cam, {IspPropertyType::brightness, IspPropertyType::contrast, IspPropertyType::saturation}));
  ASSERT_TRUE(read.isRight());
  // Contrast is dropped without leaving a gap, so positions in the result need not match those in
  // the request. Callers have to go by the type in each entity.
  EXPECT_EQ(read.rightValue(), (std::vector<kv::BasePropertyEntity>{
                                   kv::IspPropertyEntity(IspPropertyType::brightness, 0, PropertyMode::manual),
                                   kv::IspPropertyEntity(IspPropertyType::saturation, 20, PropertyMode::manual)}));
  // Here the only read fails for want of a handle, and the result is still a success with an empty
  // list. A caller cannot tell from the left or right side alone that reads failed.
  auto none = kvtest::run(bulk.getMultipleProperties(propertyCamera("/dev/nothing"), {IspPropertyType::brightness}));
  ASSERT_TRUE(none.isRight());
  EXPECT_TRUE(none.rightValue().empty());
}

}  // namespace
