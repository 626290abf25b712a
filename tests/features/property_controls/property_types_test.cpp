/*
 * Pins the fixed vocabulary of the property controls: numeric ids, labels, disabled flags, section
 * order, entity text, range defaults and key equality. Expected values are written out as literal
 * tables and compared with what the domain functions return, so an enum reordered or extended by
 * accident fails here. The tests work on plain values and need neither a channel nor a container;
 * from the fixture header they borrow just the camera builder.
 */
#include <gtest/gtest.h>

#include <set>

#include "features/property_controls/data/models/property_range_model.h"
#include "features/property_controls/domain/entities/property_types.h"
#include "property_test_fixture.h"

namespace {

using kv::IspPropertyType;
using kv::json;
using kv::UvcPropertyType;
using kvtest::propertyCamera;

// One expected line of the UVC table. `name` is the label shown to users and `member` is the enum
// spelling used in toString; they can differ, as with whiteBalance, which is labelled "CCT".
struct UvcRow {
  UvcPropertyType type;
  int id;
  const char* name;
  const char* member;
  bool disabled;
};

// Checks every UVC type against its row, including the three disabled ones: hue, iris and focus.
TEST(PropertyTypesTest, UvcIdsNamesAndDisabledFlagsFollowTheSdkTable) {
  const std::vector<UvcRow> rows{
      {UvcPropertyType::brightness, 0, "Brightness", "brightness", false},
      {UvcPropertyType::contrast, 1, "Contrast", "contrast", false},
      {UvcPropertyType::hue, 2, "Hue", "hue", true},
      {UvcPropertyType::saturation, 3, "Saturation", "saturation", false},
      {UvcPropertyType::sharpness, 4, "Sharpness", "sharpness", false},
      {UvcPropertyType::gamma, 5, "Gamma", "gamma", false},
      {UvcPropertyType::colorEnable, 6, "Color Enable", "colorEnable", false},
      {UvcPropertyType::whiteBalance, 7, "CCT", "whiteBalance", false},
      {UvcPropertyType::backlightCompensation, 8, "Backlight", "backlightCompensation", false},
      {UvcPropertyType::gain, 9, "Gain", "gain", false},
      {UvcPropertyType::pan, 10, "Pan", "pan", false},
      {UvcPropertyType::tilt, 11, "Tilt", "tilt", false},
      {UvcPropertyType::roll, 12, "Roll", "roll", false},
      {UvcPropertyType::zoom, 13, "Zoom", "zoom", false},
      {UvcPropertyType::exposure, 14, "Exposure", "exposure", false},
      {UvcPropertyType::iris, 15, "Iris", "iris", true},
      {UvcPropertyType::focus, 16, "Focus", "focus", true},
  };
  // Comparing the counts first makes a type added without a row fail, which the loop over the rows
  // alone would not notice.
  ASSERT_EQ(kv::allUvcPropertyTypes().size(), rows.size());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(kv::value(row.type), row.id);
    EXPECT_EQ(kv::displayName(row.type), row.name);
    // Both parts are C strings, which cannot be joined with +, so the prefix is made a std::string
    // first.
    EXPECT_EQ(kv::toString(row.type), std::string("UvcPropertyType.") + row.member);
    EXPECT_EQ(kv::isDisabled(row.type), row.disabled);
    // The entity is given no flag of its own, so it has to derive isDisabled from its type and
    // agree with the free function.
    EXPECT_EQ(kv::UvcPropertyEntity(row.type, 1, kv::PropertyMode::manual).isDisabled(), row.disabled);
  }
}

// The table has no id column because the position of a row is its id: whiteBalanceTemperature is
// the fifth row and so must have id 4. Inserting a row in the middle shifts every id after it.
TEST(PropertyTypesTest, IspIdsAndNamesFollowTheSdkTable) {
  const std::vector<std::pair<const char*, const char*>> rows{
      {"brightness", "Brightness"},
      {"contrast", "Contrast"},
      {"saturation", "Saturation"},
      {"whiteBalanceMode", "White Balance Mode"},
      {"whiteBalanceTemperature", "CCT"},
      {"exposureMode", "Exposure Mode"},
      {"exposureTime", "Exposure"},
      {"exposureMinTime", "Exposure Min Time"},
      {"exposureMaxTime", "Exposure Max Time"},
      {"exposureGain", "Gain"},
      {"gamma", "Gamma"},
      {"sharpness", "Sharpness"},
      {"backlightCompensation", "Backlight"},
      {"specialEffectMode", "Filter"},
      {"denoise", "Denoise"},
      {"flipMode", "Flip Mode"},
      {"pan", "Pan"},
      {"tilt", "Tilt"},
      {"zoom", "Zoom"},
      {"flickMode", "Flick Mode"},
      {"jpegQuality", "Mjpg Quality"},
      {"triggerMode", "Trigger Mode"},
      {"ehdrMode", "eHDR Mode"},
      {"ehdrExposureMinNumber", "eHDR Exposure Min Number"},
      {"ehdrExposureMaxNumber", "eHDR Exposure Max Number"},
      {"ehdrRatioMin", "eHDR Ratio Min"},
      {"ehdrRatioMax", "eHDR Ratio Max"},
  };
  const auto all = kv::allIspPropertyTypes();
  // Must be fatal, since the loop below indexes `all` with row numbers and would run past its end
  // if the list were shorter.
  ASSERT_EQ(all.size(), rows.size());
  for (size_t id = 0; id < rows.size(); ++id) {
    SCOPED_TRACE(rows[id].first);
    EXPECT_EQ(kv::value(all[id]), static_cast<int>(id));
    EXPECT_EQ(kv::memberName(all[id]), rows[id].first);
    EXPECT_EQ(kv::displayName(all[id]), rows[id].second);
  }
  EXPECT_EQ(kv::toString(IspPropertyType::exposureTime), "IspPropertyType.exposureTime");
}

// Vector equality compares element by element, so these checks fix the order of the properties as
// well as their presence.
TEST(PropertyTypesTest, GroupsAndSectionListsKeepTheirOrder) {
  using U = UvcPropertyType;
  using I = IspPropertyType;
  // Twelve of the seventeen UVC types are listed; colorEnable, pan, tilt, roll and zoom are left
  // out. The disabled hue, focus and iris are in the list, so being disabled does not remove a
  // type from it.
  EXPECT_EQ(kv::uvcAllProperties(),
            (std::vector<U>{U::whiteBalance, U::exposure, U::gain, U::contrast, U::saturation, U::sharpness, U::gamma,
                            U::brightness, U::hue, U::backlightCompensation, U::focus, U::iris}));
  // Zoom comes first although its id, 18, follows pan (16) and tilt (17), so the group cannot be
  // produced by sorting on ids.
  EXPECT_EQ(kv::properties(kv::IspPropertyGroup::regionOfInterest), (std::vector<I>{I::zoom, I::pan, I::tilt}));

  const std::vector<I> withoutEhdr{I::whiteBalanceTemperature,
                                   I::whiteBalanceMode,
                                   I::exposureTime,
                                   I::exposureMode,
                                   I::exposureMinTime,
                                   I::exposureMaxTime,
                                   I::exposureGain,
                                   I::contrast,
                                   I::saturation,
                                   I::sharpness,
                                   I::denoise,
                                   I::backlightCompensation,
                                   I::brightness,
                                   I::jpegQuality,
                                   I::specialEffectMode,
                                   I::flickMode,
                                   I::zoom,
                                   I::pan,
                                   I::tilt,
                                   I::flipMode};
  std::vector<I> withEhdr = withoutEhdr;
  // The eHDR types are appended after the common ones, so a camera with eHDR keeps the same first
  // 20 entries and gains five at the end.
  for (I t : {I::ehdrMode, I::ehdrExposureMinNumber, I::ehdrExposureMaxNumber, I::ehdrRatioMin, I::ehdrRatioMax}) {
    withEhdr.push_back(t);
  }
  EXPECT_EQ(kv::IspSectionConfig::getPropertiesForCamera(false), withoutEhdr);
  EXPECT_EQ(kv::IspSectionConfig::getPropertiesForCamera(true), withEhdr);
  EXPECT_EQ(kv::IspSectionConfig::allProperties(), withEhdr);
  const auto all = kv::IspSectionConfig::allProperties();
  // A set drops duplicates, so its size equals 20 + 5 = 25 only when no type is repeated.
  EXPECT_EQ(std::set<I>(all.begin(), all.end()).size(), 25u) << "no type twice";
  // Gamma and triggerMode have ids but belong to no section, which accounts for 27 types against
  // 25 listed.
  EXPECT_EQ(std::count(all.begin(), all.end(), I::gamma) + std::count(all.begin(), all.end(), I::triggerMode), 0);
}

TEST(PropertyTypesTest, ModesEntitiesAndRanges) {
  EXPECT_EQ(kv::propertyModeFromFlag(1), kv::PropertyMode::auto_);
  // Exactly 1 means automatic; the other flags tried here, including a negative one, fall back to
  // manual instead of failing.
  for (int flag : {0, 2, -1, 7}) EXPECT_EQ(kv::propertyModeFromFlag(flag), kv::PropertyMode::manual) << flag;
  EXPECT_EQ(kv::value(kv::PropertyMode::auto_), 1);
  EXPECT_EQ(kv::value(kv::PropertyMode::manual), 0);

  auto entity = kv::UvcPropertyEntity(UvcPropertyType::hue, 3, kv::PropertyMode::auto_);
  // The text says "PropertyMode.auto" without the trailing underscore that the C++ name needs
  // because auto is a keyword.
  EXPECT_EQ(entity.toString(),
            "UvcPropertyEntity(type: UvcPropertyType.hue, value: 3, mode: PropertyMode.auto, isDisabled: true)");
  // An empty argument leaves its field alone: the mode changes while the value stays 3.
  EXPECT_EQ(entity.copyWith(kv::PropertyMode::manual, std::nullopt),
            kv::UvcPropertyEntity(UvcPropertyType::hue, 3, kv::PropertyMode::manual));
  EXPECT_EQ(kv::IspPropertyEntity(IspPropertyType::exposureTime, 5, kv::PropertyMode::auto_).toString(),
            "IspPropertyEntity(type: IspPropertyType.exposureTime, value: 5, mode: PropertyMode.auto)");
  EXPECT_FALSE(kv::IspPropertyEntity(IspPropertyType::brightness, 1, kv::PropertyMode::manual).isDisabled());

  // Each missing field gets its own default: min 0, max 100, step 1, default 0. In the next check
  // min and default are given, so just max and step are filled in, which yields {-5, 100, 1, 2}.
  EXPECT_EQ(kv::PropertyRangeModel::fromSdkResponse(json::object()), (kv::PropertyRangeEntity{0, 100, 1, 0}));
  EXPECT_EQ(kv::PropertyRangeModel::fromSdkResponse(json{{"min", -5}, {"default", 2}}),
            (kv::PropertyRangeEntity{-5, 100, 1, 2}));
  EXPECT_EQ(kv::PropertyRangeModel::fromSdkResponse(json{{"min", 1}, {"max", 9}, {"step", 2}, {"default", 3}}).toJson(),
            (json{{"min", 1}, {"max", 9}, {"step", 2}, {"default", 3}}));
  EXPECT_EQ((kv::PropertyRangeEntity{1, 2, 3, 4}).toString(),
            "PropertyRangeEntity(min: 1, max: 2, step: 3, default: 4)");
}

// Keys select which holder a provider returns, so equality decides whether two callers share one.
// Here the device name must not matter, while the path, the type and the UVC or ISP family must.
TEST(PropertyTypesTest, KeysCompareByDevicePathAndType) {
  auto a = propertyCamera("/dev/video0");
  auto renamed = kv::CameraEntity(kv::CameraFields{.deviceName = "other", .devicePath = "/dev/video0"});
  EXPECT_EQ(kv::PropertyKey(kv::uvcKey(a, UvcPropertyType::gain)),
            kv::PropertyKey(kv::uvcKey(renamed, UvcPropertyType::gain)));
  // Brightness has id 0 in both families, so a key that compared bare numbers would mix the two
  // up.
  EXPECT_FALSE(kv::PropertyKey(kv::uvcKey(a, UvcPropertyType::brightness)) ==
               kv::PropertyKey(kv::ispKey(a, IspPropertyType::brightness)));
  EXPECT_FALSE(kv::PropertyKey(kv::uvcKey(a, UvcPropertyType::gain)) ==
               kv::PropertyKey(kv::uvcKey(propertyCamera("/dev/video2"), UvcPropertyType::gain)));
  // The argument's type picks the family, not the camera's mode: `a` is in ISP mode and still gets
  // a UVC key for a UVC type.
  EXPECT_TRUE(kv::keyFor(a, UvcPropertyType::gain).isUvc());
  EXPECT_FALSE(kv::keyFor(a, IspPropertyType::exposureGain).isUvc());

  auto uvcCamera = propertyCamera("/dev/video0", kv::ControlMode::uvc);
  try {
    // An enum that is neither property family is rejected with an exception that reports its
    // number, 4 for mjpg, and the camera's mode.
    kv::keyFor(uvcCamera, kv::KyImageFormat::mjpg);
    FAIL() << "no key for a format";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid property type 4 for control mode ControlMode.uvc");
  }
  EXPECT_EQ(kv::controlModeLogText(kv::ControlMode::isp), "ControlMode.isp");
}

}  // namespace
