// The property holders that a profile activation re-reads and that the on-sensor Clear resets,
// over the real property data layer and a fake "kovirasdk" channel.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/platform/async.h"
#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "features/profile_management/domain/entities/profile_property_definitions.h"
#include "features/profile_management/presentation/utils/osp_profile_operations.h"
#include "features/profile_management/presentation/utils/osp_profile_rules.h"
#include "features/profile_management/presentation/utils/profile_refresh_utils.h"
#include "features/property_controls/property_test_fixture.h"
#include "support/log_capture.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;
using kvtest::run;

// The handles the ISP reset looks up: the property layer's, or none at all.
class IspResetHandles : public kvtest::FakePropertyHandles {
 public:
  // The flag is read on each call, so a test can take the handle away and give it back between two
  // resets.
  std::optional<KyCameraHandle> getCameraHandle(const std::string& path) override {
    if (none) return std::nullopt;
    return FakePropertyHandles::getCameraHandle(path);
  }
  bool none = false;
};

class ProfilePropertyRefreshTest : public kvtest::PropertyFixture {
 protected:
  void SetUp() override {
    PropertyFixture::SetUp();
    container->overrideProvider(cameraHandleServiceProvider,
                                [this](Ref&) -> std::shared_ptr<CameraHandleService> { return ispHandles; });
    // 0 is the accepting answer of the SDK in these tests; the failure test replaces it with -1.
    sdk->on("setISPImageProcessingDefault", FakeChannelHandler::value(0));
  }

  // Every holder a profile records for the camera, loaded and watched, with the call log cleared.
  void loadProfileHolders(const CameraEntity& camera) {
    // Which ISP holders are loaded depends on eHDR support, so the camera passed here must be the
    // one the test refreshes later.
    for (UvcPropertyType type : ProfilePropertyDefinitions::uvcProperties()) loaded(uvcKey(camera, type));
    for (IspPropertyType type : ProfilePropertyDefinitions::getIspPropertiesForCamera(camera.isSupportEHDR())) {
      loaded(ispKey(camera, type));
    }
    // Loading the holders makes SDK reads of its own. Without this the counts in the tests would
    // include them.
    sdk->clearCalls();
  }
  std::vector<int> idsOf(const std::string& method) const {
    std::vector<int> ids;
    // Argument 1 carries the property id in both the get and the set calls, so one helper serves
    // reads and writes. The ids keep call order, which the reset test relies on.
    for (const auto& call : sdk->callsOf(method)) ids.push_back(call.arguments.at(1).get<int>());
    return ids;
  }
  // Drops order and repeats. Tests that care about repeats compare the number of calls as well.
  static std::set<int> set(const std::vector<int>& ids) { return {ids.begin(), ids.end()}; }
  template <class Type>
  static std::set<int> idSet(const std::vector<Type>& types) {
    std::set<int> ids;
    for (Type type : types) ids.insert(value(type));
    return ids;
  }

  std::shared_ptr<IspResetHandles> ispHandles = std::make_shared<IspResetHandles>();
  kvtest::LogCapture log;
};

TEST_F(ProfilePropertyRefreshTest, AppliedProfilesRefreshTheHoldersOfTheCamerasMode) {
  struct Case {
    const char* what;
    ControlMode mode;
    std::string name;
    int expected;
  };
  // The name decides eHDR support: KV-0821-C has it and KV-0500-C does not. ISP mode therefore
  // refreshes 26 or 21 properties, while UVC mode gives 12 even for the eHDR model.
  const std::vector<Case> cases{
      {"UVC mode", ControlMode::uvc, "KV-0821-C", 12},
      {"ISP mode without eHDR", ControlMode::isp, "KV-0500-C", 21},
      {"ISP mode with eHDR", ControlMode::isp, "KV-0821-C", 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CameraEntity camera = kvtest::propertyCamera("/dev/video0", c.mode, c.name);
    loadProfileHolders(camera);
    EXPECT_EQ(run(ProfileRefreshUtils::refreshPropertiesByMode(*container, camera)), c.expected);
    const bool uvc = c.mode == ControlMode::uvc;
    const std::vector<int> reads = idsOf(uvc ? "getUVCImageProcessing" : "getISPImageProcessing");
    // Together with the set comparison below this shows that no property is read twice: 12 reads
    // that cover 12 different ids leave no room for a repeat.
    EXPECT_EQ(static_cast<int>(reads.size()), c.expected);
    EXPECT_EQ(set(reads), uvc ? idSet(ProfilePropertyDefinitions::uvcProperties())
                              : idSet(ProfilePropertyDefinitions::getIspPropertiesForCamera(camera.isSupportEHDR())));
    // Outside on-sensor activation just the group of the current mode is refreshed, so the other
    // getter must stay unused.
    EXPECT_EQ(sdk->countOf(uvc ? "getISPImageProcessing" : "getUVCImageProcessing"), 0);
    EXPECT_TRUE(log.contains("Successfully refreshed " + std::to_string(c.expected) + (uvc ? " UVC" : " ISP") +
                             " properties after profile activation"));
    // Lets go of the watched holders, so the next case starts with its own holders and not with
    // those of this camera.
    subscriptions.clear();
  }
}

TEST_F(ProfilePropertyRefreshTest, OnSensorActivationRefreshesBothGroupsWhateverTheMode) {
  for (const bool ehdr : {false, true}) {
    SCOPED_TRACE(ehdr ? "eHDR" : "no eHDR");
    // The camera stays in UVC mode for both rounds, yet the ISP reads are expected too. That sets
    // on-sensor activation apart from refreshPropertiesByMode.
    const CameraEntity camera =
        kvtest::propertyCamera("/dev/video0", ControlMode::uvc, ehdr ? "KV-0821-C" : "KV-0500-C");
    loadProfileHolders(camera);
    const auto counts = run(OspProfileOperations::refreshAfterActivation(*container, camera));
    // The five extra properties are the eHDR ones.
    const int isp = ehdr ? 26 : 21;
    EXPECT_EQ(counts.uvc, 12);
    EXPECT_EQ(counts.isp, isp);
    EXPECT_EQ(set(idsOf("getUVCImageProcessing")), idSet(ProfilePropertyDefinitions::uvcProperties()));
    EXPECT_EQ(sdk->countOf("getISPImageProcessing"), isp);
    EXPECT_TRUE(
        log.contains("Successfully refreshed " + std::to_string(isp) + " ISP properties after OSP profile activation"));
    subscriptions.clear();
  }
  EXPECT_TRUE(log.contains("Successfully refreshed UVC and ISP properties after OSP profile activation"));

  // The ISP group does not wait for the UVC group: with the UVC reads unanswered, every ISP read
  // is still made.
  const CameraEntity camera = kvtest::propertyCamera("/dev/video0", ControlMode::isp, "KV-0500-C");
  loadProfileHolders(camera);
  // Installed after loadProfileHolders, because loading reads the UVC properties itself and needs
  // answers.
  sdk->on("getUVCImageProcessing", FakeChannelHandler::never());
  // Started with spawn, since run would wait for a task that cannot finish while the UVC reads
  // stay unanswered.
  spawn(OspProfileOperations::refreshAfterActivation(*container, camera));
  EXPECT_TRUE(kvtest::waitUntil([&] { return sdk->countOf("getISPImageProcessing") == 21; }));
  // All 12 UVC reads have gone out although none was answered, so the reads within the group do
  // not wait for each other either.
  EXPECT_EQ(sdk->countOf("getUVCImageProcessing"), 12);
}

TEST_F(ProfilePropertyRefreshTest, ClearResetsUvcInOrderThenTheIspDefault) {
  const CameraEntity camera = kvtest::propertyCamera("/dev/video0", ControlMode::isp, "KV-0821-C");
  // No value means that no part of the reset failed; otherwise the result is the message of the
  // first failure.
  EXPECT_EQ(run(OspProfileOperations::resetToDefaults(*container, camera)), std::nullopt);
  std::vector<int> expected;
  for (UvcPropertyType type : osp_panel::uvcResetOrder()) expected.push_back(value(type));
  // Compared as a list and not as a set, because the order of the writes is part of what is
  // checked.
  EXPECT_EQ(idsOf("setUVCImageProcessing"), expected);
  // Argument 3 of the write is the mode, and 1 stands for auto.
  for (const auto& call : sdk->callsOf("setUVCImageProcessing")) EXPECT_EQ(call.arguments.at(3), 1) << "auto mode";
  // An ASSERT, because the search below relies on a hit: with no such call, the range after it
  // would be empty and the order check would pass without testing anything.
  ASSERT_EQ(sdk->countOf("setISPImageProcessingDefault"), 1);
  // The ISP default comes after the last UVC reset.
  const auto& calls = sdk->calls();
  const auto ispDefault = std::find_if(calls.begin(), calls.end(),
                                       [](const auto& call) { return call.method == "setISPImageProcessingDefault"; });
  EXPECT_TRUE(
      std::none_of(ispDefault, calls.end(), [](const auto& call) { return call.method == "setUVCImageProcessing"; }));
  // The reset order has 9 properties, fewer than the 12 UVC properties that a profile records.
  EXPECT_TRUE(log.contains("Successfully reset 9 UVC properties to default"));
  EXPECT_TRUE(log.contains("Successfully reset ISP properties to default using SDK"));
  // A successful ISP reset is followed by a re-read of the ISP properties. The test waits for the
  // reads, as they may still be going out when resetToDefaults returns. The expected ids come from
  // IspSectionConfig, not from the list a profile records.
  EXPECT_TRUE(kvtest::waitUntil(
      [&] { return set(idsOf("getISPImageProcessing")) == idSet(IspSectionConfig::getPropertiesForCamera(true)); }));
}

TEST_F(ProfilePropertyRefreshTest, ClearGivesItsFirstFailureAndStillRunsEveryPart) {
  // A refused UVC write ends the UVC resets; the ISP default still runs.
  const CameraEntity camera = kvtest::propertyCamera("/dev/video0", ControlMode::uvc, "KV-0821-C");
  // The two prepared answers are used up in order: the exposure write takes the 0 and succeeds,
  // the gain write takes the -1 and is refused.
  sdk->once("setUVCImageProcessing", FakeChannelHandler::value(0));
  sdk->once("setUVCImageProcessing", FakeChannelHandler::value(-1));
  const auto failed = run(OspProfileOperations::resetToDefaults(*container, camera));
  ASSERT_TRUE(failed.has_value());
  EXPECT_TRUE(failed->starts_with("Failed to reset some UVC properties to default: Gain: ")) << *failed;
  // Two writes out of 9: the refused gain write is itself in the log, and nothing follows it.
  EXPECT_EQ(idsOf("setUVCImageProcessing"),
            (std::vector<int>{value(UvcPropertyType::exposure), value(UvcPropertyType::gain)}));
  EXPECT_EQ(sdk->countOf("setISPImageProcessingDefault"), 1);
  subscriptions.clear();
  // Lets work left over from this reset finish, so that its calls do not land in the log after it
  // is cleared for the next part.
  kvtest::pump(20);

  // Without a camera handle the UVC resets run and the ISP reset is skipped.
  sdk->clearCalls();
  ispHandles->none = true;
  EXPECT_EQ(run(OspProfileOperations::resetToDefaults(*container, camera)),
            std::optional<std::string>("Failed to get camera handle for ISP reset"));
  EXPECT_EQ(sdk->countOf("setUVCImageProcessing"), 9);
  EXPECT_EQ(sdk->countOf("setISPImageProcessingDefault"), 0);
  // Handles are available again, so the last part gets as far as the SDK call and fails there.
  ispHandles->none = false;
  const auto entries = log.entries();
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
    return entry.level == LogLevel::error && entry.tag == "OSPProfileSettings" &&
           entry.message == "Failed to get camera handle for ISP reset";
  }));

  // A refused ISP default.
  sdk->clearCalls();
  // Set with on and not once, so the refusal holds for each later call.
  sdk->on("setISPImageProcessingDefault", FakeChannelHandler::value(-1));
  const auto refused = run(OspProfileOperations::resetToDefaults(*container, camera));
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->starts_with("Failed to reset ISP properties to default: ")) << *refused;
  EXPECT_EQ(sdk->countOf("setUVCImageProcessing"), 9);
  // A refused reset changed nothing on the ISP side, so the ISP holders are not read again.
  EXPECT_EQ(sdk->countOf("getISPImageProcessing"), 0);
}

}  // namespace
}  // namespace kv
