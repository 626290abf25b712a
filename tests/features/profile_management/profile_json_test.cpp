/*
 * Pins down the JSON form of stored profiles: key names and order, defaults, date text and the
 * errors for wrong types. ProfileModel and CameraProfileModel turn JSON into entities and back,
 * and ProfileStoreObject holds the whole store and must produce the same text as the JSON encoder.
 * Reading accepts absent members but refuses present ones of the wrong type. The last tests cover
 * the steps around the models: choosing a camera format for a profile, listing the recorded
 * properties and converting property values into profile settings.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "features/profile_management/data/models/camera_profile_model.h"
#include "features/profile_management/data/models/profile_date_text.h"
#include "features/profile_management/data/models/profile_json_values.h"
#include "features/profile_management/data/models/profile_model.h"
#include "features/profile_management/data/models/profile_store_object.h"
#include "features/profile_management/domain/converters/profile_property_converters.h"
#include "features/profile_management/domain/entities/profile_property_definitions.h"
#include "profile_test_support.h"

namespace {

using kv::IspPropertyType;
using kv::ProfileModel;
using kv::PropertyMode;
using kv::UvcPropertyType;
using kvtest::Json;
using kvtest::keysOf;

TEST(ProfileJsonTest, ASavedProfileWritesEveryKeyInTheContractOrderAndReadsBackEqual) {
  const kv::ProfileEntity profile = kvtest::savedProfile("Day");
  const Json json = ProfileModel::fromEntity(profile).toJson();

  // Keys are compared as a list, so their order is checked as well as their names. Moving a key in
  // toJson fails here even though the JSON would mean the same.
  EXPECT_EQ(keysOf(json),
            (std::vector<std::string>{"CameraProfile", "ControlMode", "GenerateDate", "ProductName", "ProfileName",
                                      "ProfileVersion", "UID", "ISPProfiles", "UVCProfiles"}));
  // Comparing the dumped text covers order, spacing and number form in one step.
  EXPECT_EQ(json["CameraProfile"].dump(), R"({"Framerate":30,"Height":720,"PixelFormat":"MJPG","Width":1280})");
  EXPECT_EQ(json["GenerateDate"], "2025-03-04T09:05:07.250");
  EXPECT_EQ(json["ProfileName"], "Day");
  EXPECT_EQ(json["ProfileVersion"], "2");
  EXPECT_EQ(json["UID"], "");
  // 27 keys: the 21 general ones up to Zoom, the five eHDR ones, and MaxFPS at the end. A new key
  // has to be given a fixed place in this list.
  EXPECT_EQ(keysOf(json["ISPProfiles"]), (std::vector<std::string>{"BacklightCompensation",
                                                                   "Brightness",
                                                                   "Contrast",
                                                                   "Denoise",
                                                                   "ExposureGain",
                                                                   "ExposureMaxTime",
                                                                   "ExposureMinTime",
                                                                   "ExposureMode",
                                                                   "ExposureTime",
                                                                   "FlickMode",
                                                                   "FlipMode",
                                                                   "Gamma",
                                                                   "JpegQual",
                                                                   "Pan",
                                                                   "Saturation",
                                                                   "Sharpness",
                                                                   "SpecialEffectMode",
                                                                   "Tilt",
                                                                   "WhiteBalanceMode",
                                                                   "WhiteBalanceTemperature",
                                                                   "Zoom",
                                                                   "eHDRMode",
                                                                   "eHDRExposureMinNumber",
                                                                   "eHDRExposureMaxNumber",
                                                                   "eHDRRatioMin",
                                                                   "eHDRRatioMax",
                                                                   "MaxFPS"}));
  // 14 keys for 12 recorded properties, because exposure and white balance each fill two: a mode
  // and a value.
  EXPECT_EQ(keysOf(json["UVCProfiles"]),
            (std::vector<std::string>{"BacklightCompensation", "Brightness", "Contrast", "ExposureGain", "ExposureMode",
                                      "ExposureTime", "Gamma", "Pan", "Saturation", "Sharpness", "Tilt",
                                      "WhiteBalanceMode", "WhiteBalanceTemperature", "Zoom"}));
  EXPECT_EQ(json["ISPProfiles"]["Brightness"], 50);
  EXPECT_EQ(json["ISPProfiles"]["MaxFPS"], 27);

  EXPECT_EQ(ProfileModel::fromJson(json).toEntity(), profile);
  // Repeats the round trip through text, which would also catch a value that survives in memory
  // but not in its written form.
  EXPECT_EQ(ProfileModel::fromJson(Json::parse(json.dump())).toEntity(), profile);
}

TEST(ProfileJsonTest, WhatMakesAProfileHaveSettings) {
  // Only the name: no settings, written back as exactly that object.
  const Json nameOnly = {{"ProfileName", "A"}};
  const auto a = ProfileModel::fromJson(nameOnly);
  EXPECT_EQ(a.profileName, "A");
  EXPECT_FALSE(a.settings);
  // Writing back adds no defaults, so a profile that was never saved stays recognisable by its
  // missing settings.
  EXPECT_EQ(a.toJson().dump(), R"({"ProfileName":"A"})");

  // UVC values alone do not make settings; they are lost.
  const auto uvcOnly = ProfileModel::fromJson({{"ProfileName", "B"}, {"UVCProfiles", {{"Zoom", 3}}}});
  EXPECT_FALSE(uvcOnly.settings);

  // An empty "ISPProfiles" does: every other member takes its default.
  const auto before = kv::currentProfileDateTime();
  const auto isp = ProfileModel::fromJson({{"ISPProfiles", Json::object()}});
  const auto after = kv::currentProfileDateTime();
  ASSERT_TRUE(isp.settings);
  const kv::ProfileSettingsEntity& s = *isp.settings;
  EXPECT_EQ(isp.profileName, "");
  // The fields are in the order frame rate, height, pixel format, width, so this is 1920 x 1080 at
  // 30 frames.
  EXPECT_EQ(s.cameraProfile, (kv::CameraProfileSettingsEntity{30, 1080, "MJPG", 1920}));
  EXPECT_EQ(s.controlMode, "ISP");
  EXPECT_EQ(s.profileVersion, "2");
  EXPECT_EQ(s.uid, "");
  EXPECT_EQ(s.productName, "");
  EXPECT_GE(s.generateDate, before);
  EXPECT_LE(s.generateDate, after);
  // An empty object gives an ISP entity without values, while the absent UVC object gives no
  // entity at all.
  EXPECT_EQ(s.ispProfiles, kv::IspProfileSettingsEntity{});
  EXPECT_FALSE(s.uvcProfiles);

  // Null members read as absent ones.
  const auto nulls = ProfileModel::fromJson({{"CameraProfile", nullptr},
                                             {"ControlMode", nullptr},
                                             {"ISPProfiles", nullptr},
                                             {"UVCProfiles", nullptr},
                                             {"ProfileVersion", nullptr}});
  // The profile has settings although the members are all null: here the keys alone are enough,
  // and the null values then fall back to the defaults.
  ASSERT_TRUE(nulls.settings);
  EXPECT_EQ(nulls.settings->cameraProfile.width, 1920);
  EXPECT_EQ(nulls.settings->controlMode, "ISP");
  EXPECT_EQ(nulls.settings->profileVersion, "2");
  // Unlike the empty object above, a null "ISPProfiles" leaves the ISP entity out.
  EXPECT_FALSE(nulls.settings->ispProfiles);
}

TEST(ProfileJsonTest, OnlyPresentValuesAreWritten) {
  kv::ProfileEntity profile = kvtest::savedProfile("Zoomed");
  // Replaces the whole UVC entity, so zoom is its only value and the others are empty.
  profile.settings->uvcProfiles = kv::UvcProfileSettingsEntity{.zoom = 4};
  profile.settings->ispProfiles.reset();
  const Json json = ProfileModel::fromEntity(profile).toJson();
  EXPECT_EQ(json["UVCProfiles"].dump(), R"({"Zoom":4})");
  // A missing group is left out altogether; it is written neither as null nor as an empty object.
  EXPECT_FALSE(json.contains("ISPProfiles"));
}

TEST(ProfileJsonTest, APresentValueOfTheWrongTypeFailsTheRead) {
  struct Case {
    const char* json;
    const char* error;
  };
  // The error names the member by its path, such as "CameraProfile.Width". A number must be an
  // integer in its JSON form, so 30.0 is refused although it is whole. It must also fit 32 bits:
  // 4294967296 is 2 to the power of 32, and -2147483649 is one below the smallest value. Null is
  // accepted for a whole group but not for a value inside one, as the Zoom case shows.
  const Case cases[] = {
      {R"({"ProfileName": 5})", R"("ProfileName" must be a string, not an integer)"},
      {R"({"CameraProfile": {"Framerate": "30"}})", R"("CameraProfile.Framerate" must be an integer, not a string)"},
      {R"({"CameraProfile": {"Framerate": 30.0}})",
       R"("CameraProfile.Framerate" must be an integer, not a real number)"},
      {R"({"CameraProfile": {"Width": 4294967296}})",
       R"("CameraProfile.Width" must be a 32-bit integer, not 4294967296)"},
      {R"({"CameraProfile": {"Height": -2147483649}})", R"("CameraProfile.Height" must be a 32-bit integer)"},
      {R"({"CameraProfile": {"PixelFormat": 4}})", R"("CameraProfile.PixelFormat" must be a string, not an integer)"},
      {R"({"CameraProfile": []})", R"("CameraProfile" must be an object, not an array)"},
      {R"({"ISPProfiles": {"Brightness": "5"}})", R"("ISPProfiles.Brightness" must be an integer, not a string)"},
      {R"({"ISPProfiles": {"Brightness": true}})", R"("ISPProfiles.Brightness" must be an integer, not a boolean)"},
      {R"({"ISPProfiles": []})", R"("ISPProfiles" must be an object, not an array)"},
      {R"({"ISPProfiles": {}, "UVCProfiles": {"Zoom": null}})", R"("UVCProfiles.Zoom" must be an integer, not null)"},
      {R"({"ISPProfiles": {}, "ControlMode": 1})", R"("ControlMode" must be a string, not an integer)"},
      {R"({"ISPProfiles": {}, "GenerateDate": 5})", R"("GenerateDate" must be a string, not an integer)"},
      {R"([1])", R"("profile" must be an object, not an array)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      ProfileModel::fromJson(Json::parse(c.json));
      // Reached only when nothing was thrown. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "no error";
    } catch (const kv::ProfileFormatError& e) {
      // Looks for a part of the message, because some expected texts are shortened: the one for
      // Height stops before the value.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  // The 32-bit bounds themselves are integers.
  const auto bounds =
      ProfileModel::fromJson(Json::parse(R"({"ISPProfiles": {"Brightness": -2147483648, "Contrast": 2147483647}})"));
  EXPECT_EQ(bounds.settings->ispProfiles->brightness, -2147483648);
  EXPECT_EQ(bounds.settings->ispProfiles->contrast, 2147483647);
}

TEST(ProfileJsonTest, GenerateDateText) {
  // The fraction has three digits when the microseconds are whole milliseconds and six otherwise:
  // 250000 gives .250, 1 gives .000001 and 0 gives .000.
  EXPECT_EQ(kv::formatProfileDate(kv::makeProfileDateTime(2025, 3, 4, 9, 5, 7, 250000)), "2025-03-04T09:05:07.250");
  EXPECT_EQ(kv::formatProfileDate(kv::makeProfileDateTime(2025, 12, 31, 23, 59, 59, 1)), "2025-12-31T23:59:59.000001");
  EXPECT_EQ(kv::formatProfileDate(kv::makeProfileDateTime(1999, 1, 2)), "1999-01-02T00:00:00.000");

  struct Case {
    const char* text;
    std::optional<kv::ProfileDateTime> expected;
  };
  // The time, the seconds and the fraction may be missing, and a space may replace the T. A
  // fraction counts as decimal places, so .5 is 500000 microseconds, and a seventh digit is
  // refused. Dates and times are checked against real ranges: 30 February, hour 24 and an offset
  // of 25 hours give no value and do not roll over.
  const Case cases[] = {
      {"2025-03-04T09:05:07.250", kv::makeProfileDateTime(2025, 3, 4, 9, 5, 7, 250000)},
      {"2025-03-04T09:05:07.250123", kv::makeProfileDateTime(2025, 3, 4, 9, 5, 7, 250123)},
      {"2025-03-04T09:05:07.5", kv::makeProfileDateTime(2025, 3, 4, 9, 5, 7, 500000)},
      {"2025-03-04 09:05:07", kv::makeProfileDateTime(2025, 3, 4, 9, 5, 7)},
      {"2025-03-04T09:05", kv::makeProfileDateTime(2025, 3, 4, 9, 5)},
      {"2025-03-04", kv::makeProfileDateTime(2025, 3, 4)},
      {"2025-03-04T09:05:07.1234567", std::nullopt},
      {"2025-02-30T09:05:07", std::nullopt},
      {"2025-03-04T24:00:00", std::nullopt},
      {"2025-03-04T09:05:07+25:00", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kv::parseProfileDate(c.text), c.expected);
  }

  // A zoned time becomes the local time of the same instant.
  for (const char* zoned :
       {"2025-03-04T09:05:07.250Z", "2025-03-04T11:05:07.250+02:00", "2025-03-04T04:35:07.250-0430"}) {
    SCOPED_TRACE(zoned);
    // The three texts name the same instant, 09:05:07.250 UTC: 11:05 minus 2:00 and 04:35 plus
    // 4:30 both give 09:05. The expected value is worked out through the machine's own zone, so
    // the test holds wherever it runs, even where the local date differs.
    const QDateTime local = QDateTime(QDate(2025, 3, 4), QTime(9, 5, 7, 250), QTimeZone(0)).toLocalTime();
    EXPECT_EQ(kv::parseProfileDate(zoned),
              kv::makeProfileDateTime(local.date().year(), local.date().month(), local.date().day(),
                                      local.time().hour(), local.time().minute(), local.time().second(), 250000));
  }

  // Lenient reading: no date reads as now; a written date never carries a zone.
  const auto before = kv::currentProfileDateTime();
  // parseProfileDate gives no value for "soon", but the model turns that into the current time, so
  // a damaged date does not make a profile unreadable.
  const auto read = ProfileModel::fromJson({{"ISPProfiles", Json::object()}, {"GenerateDate", "soon"}});
  EXPECT_GE(read.settings->generateDate, before);
  const std::string written = read.toJson()["GenerateDate"];
  // 23 characters are 10 for the date, 1 for the T and 12 for the time with milliseconds. A zone
  // suffix or a longer fraction would make the text longer.
  EXPECT_EQ(written.size(), 23u) << written;
}

TEST(ProfileJsonTest, ProfileSetReadsLenientlyAndWritesItsTwoKeys) {
  // The device name is passed in beside the JSON, since in the store it is the key of the set and
  // not a member of it.
  const auto empty = kv::CameraProfileModel::fromJson("CamA", Json::object());
  EXPECT_EQ(empty.toEntity(), (kv::CameraProfileEntity{.deviceName = "CamA"}));
  // Both keys are written even for an empty set, so the defaults become explicit in the stored
  // text.
  EXPECT_EQ(empty.toJson().dump(2), "{\n  \"DefaultProfile\": 0,\n  \"profiles\": []\n}");

  const auto set = kv::CameraProfileModel::fromJson(
      "CamA", Json::parse(R"({"DefaultProfile": 1, "profiles": [{"ProfileName": "A"}, {"ProfileName": "B"}]})"));
  EXPECT_EQ(set.defaultProfileIndex, 1);
  EXPECT_EQ(set.profileNames(), (std::vector<std::string>{"A", "B"}));

  // Leniency covers missing keys only. A wrong type at any level throws: the set itself, the
  // index, the list, or one entry of the list.
  for (const char* bad : {R"([])", R"({"DefaultProfile": "1"})", R"({"profiles": {}})", R"({"profiles": [3]})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(kv::CameraProfileModel::fromJson("CamA", Json::parse(bad)), kv::ProfileFormatError);
  }
}

TEST(ProfileJsonTest, TheStoreObjectWritesTheSameTextAsTheJsonEncoder) {
  // Picks the cases where two writers could differ: escaped quotes and a newline, a non-ASCII
  // letter, nested arrays, empty objects and arrays, null, and a top-level value that is no
  // profile set.
  const Json object = Json::parse(R"({"CamB": {"DefaultProfile": 0, "profiles": []},
      "Kamera \u00e9\"1\"": {"DefaultProfile": 1, "profiles": [{"ProfileName": "a\nb"}, {"ISPProfiles": {}}]},
      "Z": {"x": [1, [2, {}], {"y": null}], "e": {}}, "n": 5})");
  kv::ProfileStoreObject store = kv::ProfileStoreObject::fromJson(object);
  // store.dump() takes no indent; its layout is that of the encoder with two spaces.
  EXPECT_EQ(store.dump(), object.dump(2));
  // One set call replaces an existing key and the next adds a new one. The expected object gets
  // the same two changes, so the position of each key is compared too.
  store.set("Z", Json::array());
  store.set("New", {{"DefaultProfile", 0}});
  Json expected = object;
  expected["Z"] = Json::array();
  expected["New"] = {{"DefaultProfile", 0}};
  EXPECT_EQ(store.dump(), expected.dump(2));
  EXPECT_EQ(store.toJson(), expected);
  // An entry that is not a profile set is kept and can still be looked up.
  EXPECT_EQ(*store.find("n"), 5);
  // A missing key gives a null pointer, so callers have to test the result before they use it.
  EXPECT_EQ(store.find("none"), nullptr);
  EXPECT_EQ(kv::ProfileStoreObject().dump(), "{}");
}

TEST(ProfileJsonTest, MatchingFormatIndex) {
  using F = kv::KyImageFormat;
  // These entries are index, width, height, frame rate and format, while the profiles below start
  // with frame rate, height, pixel format and width. Take care not to mix the two orders.
  const std::vector<kv::CameraFormatEntity> formats = {{0, 640, 480, 30, F::yuy2},
                                                       {1, 1280, 720, 30, F::mjpg},
                                                       {2, 1280, 720, 30, F::mjpg},
                                                       {3, 1280, 720, 60, F::mjpg},
                                                       {4, 1920, 1080, 30, F::nv12}};
  struct Case {
    kv::CameraProfileSettingsEntity profile;
    std::optional<int> index;
  };
  // Size, frame rate and format must all agree. With 60 frames the search passes entries 1 and 2
  // and gives 3. MJPG at 1920 x 1080 finds nothing, because entry 4 has that size and rate but is
  // NV12.
  const Case cases[] = {
      {{30, 720, "MJPG", 1280}, 1},  // the first of two equal entries
      {{30, 720, "mjpg", 1280}, 1},  // any case
      {{60, 720, "MJPG", 1280}, 3},
      {{30, 480, "YUY2", 640}, 0},
      {{30, 1080, "NV12", 1920}, 4},
      {{30, 1080, "MJPG", 1920}, std::nullopt},
      {{30, 720, "H264", 1280}, std::nullopt},  // not an SDK format: matches only a `none` entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile.pixelFormat + " " + std::to_string(c.profile.width));
    EXPECT_EQ(c.profile.findMatchingFormatIndex(formats), c.index);
  }
  const std::vector<kv::CameraFormatEntity> withNone = {{0, 1280, 720, 30, F::yuy2}, {1, 1280, 720, 30, F::none}};
  // "H264" maps to none, so entry 0 with the same size and rate is passed over and entry 1, whose
  // format is none, is the match.
  EXPECT_EQ((kv::CameraProfileSettingsEntity{30, 720, "H264", 1280}).findMatchingFormatIndex(withNone), 1);
  for (const char* name : {"BGRA", "BGRX", "BGR", "RGB16", "RGB", "UYVY"}) {
    // A name that wrongly fell back to none would match entries without a known format, as "H264"
    // does above.
    EXPECT_NE(kv::imageFormatOfPixelFormat(name), F::none) << name;
  }
}

TEST(ProfileJsonTest, RecordedPropertyTypes) {
  const auto withEhdr = kv::ProfilePropertyDefinitions::getIspPropertiesForCamera(true);
  const auto withoutEhdr = kv::ProfilePropertyDefinitions::getIspPropertiesForCamera(false);
  // The difference of five is the eHDR group, which comes last: the short list ends at zoom and
  // the long one at ehdrRatioMax.
  EXPECT_EQ(withEhdr.size(), 26u);
  EXPECT_EQ(withoutEhdr.size(), 21u);
  EXPECT_EQ(withEhdr.front(), IspPropertyType::backlightCompensation);
  EXPECT_EQ(withEhdr.back(), IspPropertyType::ehdrRatioMax);
  EXPECT_EQ(withoutEhdr.back(), IspPropertyType::zoom);
  // triggerMode is an ISP property that a profile does not record, even on eHDR cameras.
  EXPECT_EQ(std::count(withEhdr.begin(), withEhdr.end(), IspPropertyType::triggerMode), 0);

  const auto uvc = kv::ProfilePropertyDefinitions::uvcProperties();
  EXPECT_EQ(uvc.size(), 12u);
  // These UVC properties exist but are left out of profiles, so applying or refreshing a profile
  // does not involve them.
  for (auto never : {UvcPropertyType::hue, UvcPropertyType::iris, UvcPropertyType::focus, UvcPropertyType::colorEnable,
                     UvcPropertyType::roll}) {
    EXPECT_EQ(std::count(uvc.begin(), uvc.end(), never), 0);
  }
}

TEST(ProfileJsonTest, ConvertersFillEveryValue) {
  const kv::UvcProfilePropertyConverter uvc;
  const kv::IspProfilePropertyConverter isp;
  // With no properties at all the converter still fills each value with 0, so the map has all 14
  // keys and none is left out as absent.
  const Json uvcZeros = uvc.propertiesToProfileSettings({}).toMap();
  EXPECT_EQ(uvcZeros.size(), 14u);
  for (const auto& [key, value] : uvcZeros.items()) EXPECT_EQ(value, 0) << key;
  const Json ispZeros = isp.propertiesToProfileSettings({}).toMap();
  // 26 recorded properties with eHDR and MaxFPS make 27.
  EXPECT_EQ(ispZeros.size(), 27u);
  for (const auto& [key, value] : ispZeros.items()) EXPECT_EQ(value, 0) << key;

  // An exposure or white balance entity fills two values: its mode, 1 for auto and 0 for manual,
  // and its number. Exposure 300 in auto mode thus gives exposureMode 1 and exposureTime 300.
  const auto values = uvc.propertiesToProfileSettings({
      kv::UvcPropertyEntity(UvcPropertyType::exposure, 300, PropertyMode::auto_),
      kv::UvcPropertyEntity(UvcPropertyType::whiteBalance, 4600, PropertyMode::manual),
      kv::UvcPropertyEntity(UvcPropertyType::gain, 10, PropertyMode::manual),
      kv::UvcPropertyEntity(UvcPropertyType::gain, 12, PropertyMode::manual),  // a later entity wins
      kv::UvcPropertyEntity(UvcPropertyType::hue, 7, PropertyMode::manual),    // not recorded
      kv::IspPropertyEntity(IspPropertyType::brightness, 99, PropertyMode::manual),
  });
  EXPECT_EQ(values.exposureMode, 1);
  EXPECT_EQ(values.exposureTime, 300);
  EXPECT_EQ(values.whiteBalanceMode, 0);
  EXPECT_EQ(values.whiteBalanceTemperature, 4600);
  EXPECT_EQ(values.exposureGain, 12);
  // The ISP brightness of 99 was skipped: a converter takes only entities of its own group, even
  // where both groups have a property of the same name.
  EXPECT_EQ(values.brightness, 0);

  const auto ispValues = isp.propertiesToProfileSettings({
      kv::IspPropertyEntity(IspPropertyType::jpegQuality, 85, PropertyMode::manual),
      kv::IspPropertyEntity(IspPropertyType::ehdrRatioMax, 16, PropertyMode::manual),
      kv::UvcPropertyEntity(UvcPropertyType::brightness, 3, PropertyMode::manual),
  });
  EXPECT_EQ(ispValues.jpegQual, 85);
  EXPECT_EQ(ispValues.eHDRRatioMax, 16);
  // The same rule the other way round: the UVC brightness of 3 does not reach the ISP settings.
  EXPECT_EQ(ispValues.brightness, 0);
  // No property supplies the maximum frame rate, so it stays 0 after the conversion and has to be
  // set through copyWith.
  EXPECT_EQ(ispValues.maxFps, 0);
  EXPECT_EQ(ispValues.copyWith(60).maxFps, 60);
  // Passing no value keeps the current number, here 0; it does not clear the field.
  EXPECT_EQ(ispValues.copyWith(std::nullopt).maxFps, 0);
}

}  // namespace
