/*
 * Drives the helpers that refresh camera properties after streaming starts and write them back
 * before it starts, against a fake SDK channel. The tests load property holders through the
 * fixture, clear the recorded calls, then run the helper to its end, so that the calls left in the
 * record belong to the helper and not to the loads. A refresh moves values from the camera into
 * the holders; a re-apply moves the held values back to the camera. Call order, arguments and log
 * lines are compared with literal expectations.
 */
#include <gtest/gtest.h>

#include "features/property_controls/presentation/utils/camera_property_refresh_utils.h"
#include "property_test_fixture.h"
#include "support/log_capture.h"

namespace {

using kv::CameraPropertyRefreshUtils;
using kv::IspPropertyType;
using kv::json;
using kv::UvcPropertyType;
using kvtest::FakeChannelHandler;
using kvtest::propertyCamera;

// Reduces recorded calls and type lists to plain ids, so that what was sent and what was expected
// compare as vectors, order and duplicates included.
class CameraPropertyRefreshTest : public kvtest::PropertyFixture {
 protected:
  // The property ids of the calls of `method`, in the order they went out.
  std::vector<int> idsOf(const std::string& method) const {
    // The property id is argument 1 of a call: in a write with the arguments {7, 8, 108} it is 8.
    // `at` throws on a shorter argument list, so a malformed call fails the test instead of giving
    // a wrong id.
    std::vector<int> ids;
    for (const auto& call : sdk->callsOf(method)) ids.push_back(call.arguments.at(1).get<int>());
    return ids;
  }
  // The expected side of the comparison: kv::value gives the same number that goes out as argument
  // 1.
  static std::vector<int> idsOf(const std::vector<IspPropertyType>& types) {
    std::vector<int> ids;
    for (auto t : types) ids.push_back(kv::value(t));
    return ids;
  }
  // Loads a holder for each type in the camera's own section list, which depends on
  // isSupportEHDR(). Call it before clearCalls(), or the reads of these loads count as refresh
  // reads.
  void watchIsp(const kv::CameraEntity& camera) {
    for (auto type : kv::IspSectionConfig::getPropertiesForCamera(camera.isSupportEHDR())) {
      loaded(kv::ispKey(camera, type));
    }
  }
};

TEST_F(CameraPropertyRefreshTest, IspRefreshReadsTheSectionListOfTheCamera) {
  // The literal count backs up the comparison with getPropertiesForCamera: if that list lost an
  // entry, both sides of the id comparison would shrink together, and the fixed 25 or 20 would
  // still fail.
  struct Case {
    const char* name;
    size_t reads;
  };
  for (const Case& c : {Case{"KV-0821-C", 25}, Case{"KV-0234-C", 20}}) {
    SCOPED_TRACE(c.name);
    auto camera = propertyCamera("/dev/video0", kv::ControlMode::isp, c.name);
    watchIsp(camera);
    // Loading went through the same channel; without this the exact read list and the zero range
    // count below would include the loads.
    sdk->clearCalls();
    kvtest::LogCapture log;
    kvtest::run(
        CameraPropertyRefreshUtils::refreshPropertiesAfterStreaming(*container, camera, "CameraFormatProvider"));
    EXPECT_EQ(idsOf("getISPImageProcessing"),
              idsOf(kv::IspSectionConfig::getPropertiesForCamera(camera.isSupportEHDR())));
    EXPECT_EQ(sdk->callsOf("getISPImageProcessing").size(), c.reads);
    EXPECT_EQ(sdk->countOf("getISPImageProcessingRange"), 0) << "ranges are kept";
    EXPECT_EQ(sdk->countOf("getUVCImageProcessing"), 0);
    // The refresh logs under the tag its caller passes in. The whole list is compared, so an
    // extra, missing or reordered line under that tag fails too.
    EXPECT_EQ(log.messages("CameraFormatProvider"),
              (std::vector<std::string>{
                  "Refreshing properties after streaming for camera /dev/video0 (ControlMode.isp)",
                  "Refreshing ISP properties for camera /dev/video0",
                  "Successfully refreshed " + std::to_string(c.reads) + " ISP properties for camera /dev/video0",
                  "Successfully refreshed properties after streaming for camera /dev/video0"}));
  }
}

TEST_F(CameraPropertyRefreshTest, UvcRefreshSkipsTheDisabledTypesAndUpdatesTheHolders) {
  auto camera = propertyCamera("/dev/video0", kv::ControlMode::uvc, "Plain Cam");
  // Holders are made for the disabled types as well, so that the test can see them left alone.
  std::vector<std::shared_ptr<kv::BasePropertyNotifier>> holders;
  for (auto type : kv::uvcAllProperties()) holders.push_back(loaded(kv::uvcKey(camera, type)));
  sdk->clearCalls();
  // Set after the loads, which left 40 in the holders: 77 can arrive by a refresh alone, and a
  // holder still at 40 was skipped.
  sdk->on("getUVCImageProcessing", FakeChannelHandler::value(json{{"value", 77}, {"flag", 1}}));
  kvtest::LogCapture log;
  kvtest::run(CameraPropertyRefreshUtils::refreshPropertiesAfterStreaming(*container, camera, "CameraPreviewSection"));
  // Pins both the order and the absence of the disabled types; the nine ids match the count in the
  // success line.
  EXPECT_EQ(idsOf("getUVCImageProcessing"), (std::vector<int>{7, 14, 9, 1, 3, 4, 5, 0, 8}));
  for (const auto& holder : holders) {
    const bool disabled = kv::isDisabled(holder->key().uvcType());
    EXPECT_EQ(holder->state().property->value(), disabled ? 40 : 77) << kv::toString(holder->key().type());
  }
  EXPECT_TRUE(log.contains("Refreshing properties after streaming for camera /dev/video0 (ControlMode.uvc)"));
  EXPECT_TRUE(log.contains("Successfully refreshed 9 UVC properties for camera /dev/video0"));
}

TEST_F(CameraPropertyRefreshTest, AFailingRefreshLogsBothLinesAndRaises) {
  kv::ProviderContainer bare;  // no use cases provided
  kvtest::LogCapture log;
  auto camera = propertyCamera("/dev/video0", kv::ControlMode::uvc);
  // The error passes through two levels. The UVC step logs it and raises it again, then the outer
  // refresh does the same, which gives two failure lines with one cause.
  EXPECT_THROW(kvtest::run(CameraPropertyRefreshUtils::refreshPropertiesAfterStreaming(bare, camera, "Tag")),
               std::logic_error);
  EXPECT_EQ(log.messages("Tag"),
            (std::vector<std::string>{
                "Refreshing properties after streaming for camera /dev/video0 (ControlMode.uvc)",
                "Refreshing UVC properties for camera /dev/video0",
                "Failed to refresh UVC properties for camera /dev/video0: UvcPropertyUseCases must be provided at app "
                "startup",
                "Failed to refresh properties after streaming for camera /dev/video0: UvcPropertyUseCases must be "
                "provided at app startup"}));

  // A missing use case ends the re-apply with an exception, whereas a single write answered with
  // -1 is passed over, as the last test shows.
  EXPECT_THROW(kvtest::run(CameraPropertyRefreshUtils::reapplyIspPropertiesBeforeStreaming(bare, camera)),
               std::logic_error);
  EXPECT_TRUE(
      log.contains("Failed to re-apply ISP properties before streaming for camera /dev/video0: "
                   "IspPropertyUseCases must be provided at app startup"));
}

TEST_F(CameraPropertyRefreshTest, ReapplyWritesLimitsOnlyInAutoExposureThenJpegQuality) {
  struct Case {
    int exposureMode;
    std::vector<json> writes;
  };
  // Values follow the handler below, 100 + id: id 7 is written as 107, id 8 as 108 and id 20 as
  // 120. Mode 1 is automatic exposure, where both limits go out before the JPEG quality; modes 2
  // and 0 leave the quality alone.
  const std::vector<Case> cases{
      {1, {json{7, 7, 107}, json{7, 8, 108}, json{7, 20, 120}}},
      {2, {json{7, 20, 120}}},
      {0, {json{7, 20, 120}}},
  };
  auto camera = propertyCamera("/dev/video0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exposureMode);
    sdk->on("getISPImageProcessing", FakeChannelHandler::computed([mode = c.exposureMode](const json& args) {
              const int id = args[1].get<int>();
              return json{{"value", id == 5 ? mode : 100 + id}, {"flag", 0}};
            }));
    for (auto type : {IspPropertyType::exposureMode, IspPropertyType::exposureMinTime, IspPropertyType::exposureMaxTime,
                      IspPropertyType::jpegQuality}) {
      // The camera is the same in each case, so a holder may still carry the previous case's mode.
      // The explicit refresh makes it take this case's answer.
      auto holder = loaded(kv::ispKey(camera, type));
      kvtest::run(holder->refreshPropertyOnly());
    }
    sdk->clearCalls();
    kvtest::LogCapture log;
    kvtest::run(CameraPropertyRefreshUtils::reapplyIspPropertiesBeforeStreaming(*container, camera));
    std::vector<json> writes;
    for (const auto& call : sdk->callsOf("setISPImageProcessing")) writes.push_back(call.arguments);
    EXPECT_EQ(writes, c.writes);
    // The written values come from the holders; the camera is not asked again.
    EXPECT_EQ(sdk->countOf("getISPImageProcessing"), 0);
    auto lines = log.messages("CameraPreviewSection");
    // Stops here on an empty list, since front() and back() on it would be undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Re-applying ISP properties before streaming for camera /dev/video0");
    EXPECT_EQ(lines.back(), "Successfully re-applied ISP properties before streaming for camera /dev/video0");
    EXPECT_TRUE(log.contains("Re-applying Mjpg Quality with value: 120"));
  }
}

TEST_F(CameraPropertyRefreshTest, ReapplySkipsAPropertyWithoutValueAndGoesOnAfterAFailure) {
  auto camera = propertyCamera("/dev/video0");
  // Mode 1 makes the exposure limits due for writing; every other property reads as 33.
  sdk->on("getISPImageProcessing", FakeChannelHandler::computed([](const json& args) {
            return json{{"value", args[1].get<int>() == 5 ? 1 : 33}, {"flag", 0}};
          }));
  loaded(kv::ispKey(camera, IspPropertyType::exposureMode));
  loaded(kv::ispKey(camera, IspPropertyType::exposureMaxTime));
  loaded(kv::ispKey(camera, IspPropertyType::jpegQuality));
  sdk->clearCalls();
  // Both one-time answers are set after the loads, which would otherwise use up the first. The -1
  // then meets the first write, id 8, and the write of id 20 must still follow.
  sdk->once("getISPImageProcessing", FakeChannelHandler::never());  // the new exposureMinTime holder's load
  sdk->once("setISPImageProcessing", FakeChannelHandler::value(-1));
  kvtest::run(CameraPropertyRefreshUtils::reapplyIspPropertiesBeforeStreaming(*container, camera));
  std::vector<json> writes;
  for (const auto& call : sdk->callsOf("setISPImageProcessing")) writes.push_back(call.arguments);
  // exposureMinTime had no holder: its fresh holder holds no value yet and writes nothing.
  EXPECT_EQ(writes, (std::vector<json>{json{7, 8, 33}, json{7, 20, 33}}));
}

}  // namespace
