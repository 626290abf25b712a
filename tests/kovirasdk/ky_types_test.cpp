/*
 * Pins down the value types that the SDK hands to its callers: results, camera handles and enums.
 * A result is either success or failure, and can be unwrapped by an exception or by a fold over
 * both cases. The enum tests fix the numbers and texts exchanged with the native side, including
 * what an unknown value turns into. Nothing here touches a channel or shared state, so the tests
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "kovirasdk/ky_camera_handle.h"
#include "kovirasdk/ky_enums.h"
#include "kovirasdk/ky_result.h"

namespace {

using kv::KyResult;
using kv::KyStatusResult;

TEST(KyResultTest, DataOrThrowGivesTheDataOrRaisesTheMessage) {
  EXPECT_EQ(KyResult<int>::success(5).dataOrThrow(), 5);
  EXPECT_NO_THROW(KyStatusResult::success().dataOrThrow());
  // A successful status has no data, yet dataOrThrow() above accepts it: success is not judged by
  // whether data is present.
  EXPECT_FALSE(KyStatusResult::success().data().has_value());

  try {
    KyResult<int>::failure("Failed to get ISP image processing: boom").dataOrThrow();
    // Reached only if nothing was thrown; without it a missing exception would let the test pass.
    FAIL();
  } catch (const kv::Exception& e) {
    EXPECT_EQ(e.message(), "Failed to get ISP image processing: boom");
    // what() adds the "Exception: " prefix while message() stays bare, so text shown to users
    // should come from message().
    EXPECT_STREQ(e.what(), "Exception: Failed to get ISP image processing: boom");
  }
  try {
    // A failure may come without a message; the exception then falls back to a general text.
    KyStatusResult::failure(std::nullopt).dataOrThrow();
    FAIL();
  } catch (const kv::Exception& e) {
    EXPECT_EQ(e.message(), "Operation failed");
  }
}

TEST(KyResultTest, FoldPassesMessageAndCodeOrTheData) {
  // Both branches return std::string, so the fold has one result type. Absent parts are written as
  // "-" and "none", which keeps a missing code distinct from a code of 0.
  auto describe = [](const auto& result) {
    return result.fold(
        [](const std::optional<std::string>& error, const std::optional<int>& code) {
          return "failure:" + error.value_or("-") + ":" + (code ? std::to_string(*code) : std::string("none"));
        },
        [](int data) { return "success:" + std::to_string(data); });
  };
  EXPECT_EQ(describe(KyResult<int>::success(3)), "success:3");
  EXPECT_EQ(describe(KyResult<int>::failure("Failed to release camera handle", 5)),
            "failure:Failed to release camera handle:5");
  EXPECT_EQ(describe(KyResult<int>::failure("Failed to open camera: x")), "failure:Failed to open camera: x:none");
  EXPECT_EQ(describe(KyResult<int>::failure(std::nullopt)), "failure:-:none");

  int successes = 0;
  // A status has no data to pass, so its success callback takes no argument. The counter shows
  // that this callback ran exactly once.
  KyStatusResult::success().fold([](auto, auto) {}, [&] { ++successes; });
  EXPECT_EQ(successes, 1);
}

TEST(KyCameraHandleTest, ValidAboveZeroEqualByIdAndPrintsItsId) {
  // Zero and negative ids both count as invalid; 1 is the lowest valid id.
  EXPECT_FALSE(kv::KyCameraHandle{0}.isValid());
  EXPECT_FALSE(kv::KyCameraHandle{-1}.isValid());
  EXPECT_TRUE(kv::KyCameraHandle{1}.isValid());
  EXPECT_EQ(kv::KyCameraHandle{42}, kv::KyCameraHandle{42});
  EXPECT_NE(kv::KyCameraHandle{42}, kv::KyCameraHandle{43});
  EXPECT_EQ(kv::KyCameraHandle{42}.toString(), "KyCameraHandle(42)");
}

// An unknown number doesn't throw but becomes a default chosen per enum: none for image formats,
// disabled for the profile flag, manualExp for exposure and manualTemperatureWb for white balance.
// A caller can't tell such a fallback from a genuine value.
TEST(KyEnumsTest, ConversionsFromNativeValuesFallBackToTheirDefaults) {
  EXPECT_EQ(kv::kyImageFormatFromValue(4), kv::KyImageFormat::mjpg);
  EXPECT_EQ(kv::kyImageFormatFromValue(10), kv::KyImageFormat::none);  // RGBA is no member
  EXPECT_EQ(kv::kyImageFormatFromValue(-1), kv::KyImageFormat::none);
  EXPECT_EQ(kv::kyOspProfileFlagFromValue(2), kv::KyOspProfileFlag::enabledAndSave);
  EXPECT_EQ(kv::kyOspProfileFlagFromValue(7), kv::KyOspProfileFlag::disabled);
  EXPECT_EQ(kv::kyAeModeStatusFromValue(2), kv::KyAeModeStatus::autoGain);
  EXPECT_EQ(kv::kyAeModeStatusFromValue(-1), kv::KyAeModeStatus::manualExp);
  EXPECT_EQ(kv::kyAwbModeStatusFromValue(1), kv::KyAwbModeStatus::autoWb);
  EXPECT_EQ(kv::kyAwbModeStatusFromValue(9), kv::KyAwbModeStatus::manualTemperatureWb);

  // Matching ignores case, as the lower, mixed and upper case inputs show. Text that names no
  // interface gives unknown.
  EXPECT_EQ(kv::kyCameraInterfaceTypeFromString("mipi_csi2"), kv::KyCameraInterfaceType::mipiCsi2);
  EXPECT_EQ(kv::kyCameraInterfaceTypeFromString("Usb"), kv::KyCameraInterfaceType::usb);
  EXPECT_EQ(kv::kyCameraInterfaceTypeFromString("ETHERNET"), kv::KyCameraInterfaceType::ethernet);
  EXPECT_EQ(kv::kyCameraInterfaceTypeFromString("Unknown Interface"), kv::KyCameraInterfaceType::unknown);
  EXPECT_EQ(kv::kyCameraInterfaceTypeFromString(""), kv::KyCameraInterfaceType::unknown);
}

TEST(KyEnumsTest, TextFormsNamesAndNativeIntegers) {
  EXPECT_EQ(kv::toString(kv::KyOspProfileFlag::enabledAndSave), "KyOspProfileFlag.enabledAndSave");
  EXPECT_EQ(kv::toString(kv::KyCameraInterfaceType::mipiCsi2), "KyCameraInterfaceType.mipiCsi2");
  // The member carries an underscore because auto is a C++ keyword; the text form drops it.
  EXPECT_EQ(kv::toString(kv::KyFlickerMode::auto_), "KyFlickerMode.auto");
  // Unlike the enums above, the USB speed prints a data rate in place of its type and member name.
  EXPECT_EQ(kv::toString(kv::KyUsbDeviceSpeed::superSpeed), "5Gbit/s");
  EXPECT_EQ(kv::toString(kv::KyUsbDeviceSpeed::unknown), "0Gbit/s");
  EXPECT_EQ(kv::toString(kv::KyUsbDeviceSpeed::low), "1.5Mbit/s");
  EXPECT_EQ(kv::memberName(kv::KyIspImageProperties::exposureTime), "exposureTime");
  EXPECT_EQ(kv::label(kv::KyCameraInterfaceType::mipiCsi2), "MIPI_CSI2");
  EXPECT_EQ(kv::code(kv::KyCameraInterfaceType::unknown), -1);
  EXPECT_EQ(kv::label(kv::KyImageFormat::mjpg), "MJPG");
  // Easy to misread: enable is 0 here, so this value must not be tested as a boolean.
  EXPECT_EQ(kv::value(kv::KyEhdrMode::enable), 0);
  EXPECT_EQ(kv::value(kv::KyImageFormat::rgb), 9);

  // Property ids are the members' positions.
  auto uvc = kv::kyMembers<kv::KyUvcImageProperties>();
  ASSERT_EQ(uvc.size(), 17u);
  // Ids follow the member order, so inserting or moving a member shifts the id of each one after
  // it. With 17 members, the last one, focus, has id 16.
  for (std::size_t i = 0; i < uvc.size(); ++i) EXPECT_EQ(kv::propertyId(uvc[i]), static_cast<int>(i));
  EXPECT_EQ(kv::memberName(uvc.back()), "focus");
  auto isp = kv::kyMembers<kv::KyIspImageProperties>();
  ASSERT_EQ(isp.size(), 29u);
  for (std::size_t i = 0; i < isp.size(); ++i) EXPECT_EQ(kv::propertyId(isp[i]), static_cast<int>(i));
  // Fixes one id in the middle as well: the size and the last name alone would not notice two
  // inner members changing places.
  EXPECT_EQ(kv::memberName(isp[22]), "ehdrMode");
  EXPECT_EQ(kv::memberName(isp.back()), "ehdrAtmMax");
  EXPECT_EQ(kv::kyMembers<kv::KyCameraInterfaceType>().back(), kv::KyCameraInterfaceType::unknown);
}

}  // namespace
