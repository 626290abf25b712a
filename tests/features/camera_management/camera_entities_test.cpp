/*
 * Checks the value types of camera management: equality, copying, text forms, derived names and
 * the parsing of SDK data. Most camera tests start from one fully filled set of fields and alter a
 * single value, so that a difference in the result can be traced to that value. Entities and
 * models share these fields, but a model also carries an SDK handle and remains a model when it is
 * copied through its base type. The later tests cover formats, details, sensor types and
 * discovery, mainly with inputs at the edge of what is accepted. They need neither a fake SDK nor
 * an event loop.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "features/camera_management/data/models/camera_details_model.h"
#include "features/camera_management/data/models/camera_discovery_model.h"
#include "features/camera_management/data/models/camera_format_model.h"
#include "features/camera_management/data/models/camera_model.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_management/domain/entities/preferred_stream_format.h"
#include "features/camera_management/domain/utils/sensor_type_utils.h"

namespace {

using kv::CameraEntity;
using kv::CameraFields;
using kv::CameraFormatEntity;
using kv::CameraModel;
using kv::ControlMode;
using kv::KyImageFormat;

// The index comes last here so that it can be left out, whereas the entity's constructor takes it
// first.
CameraFormatEntity yuy2(int w, int h, int fps = 30, int idx = 0) { return {idx, w, h, fps, KyImageFormat::yuy2}; }

// Gives every field a value, so that clearing or replacing any one of them makes a real
// difference. The selected index 1 points at the MJPG entry of the two formats.
CameraFields fullFields() {
  CameraFields f;
  f.deviceName = "KV-0821-C12-M5";
  f.devicePath = "/dev/video0";
  f.displayName = "KV-0821-C12-M5 (/dev/video0)";
  f.interfaceType = kv::KyCameraInterfaceType::usb;
  f.isKoviraCamera = true;
  f.isInitialized = true;
  f.isOpen = true;
  f.controlMode = ControlMode::isp;
  f.formatList = {yuy2(640, 480), {1, 1280, 720, 30, KyImageFormat::mjpg}};
  f.selectedFormatIndex = 1;
  f.ospProfileFlag = kv::KyOspProfileFlag::enabled;
  f.productName = "P12";
  f.uid = "AB12";
  f.vendorId = "3407";
  f.productId = "0a2b";
  f.usbSpeed = kv::KyUsbDeviceSpeed::superSpeed;
  f.uvcModule = "KV-0821-C12-M5";
  f.sensorModule = "P12-C";
  f.isOnSimulation = false;
  return f;
}

TEST(CameraEntityTest, EqualityCoversEveryField) {
  // One row per field, with two for the format list because its elements and its length can differ
  // separately. A new field needs a value in fullFields() and a row here, or a comparison that
  // forgets it goes unnoticed.
  const std::vector<std::pair<const char*, std::function<void(CameraFields&)>>> changes = {
      {"deviceName", [](CameraFields& f) { f.deviceName = "other"; }},
      {"devicePath", [](CameraFields& f) { f.devicePath = "/dev/video1"; }},
      {"displayName", [](CameraFields& f) { f.displayName.reset(); }},
      {"interfaceType", [](CameraFields& f) { f.interfaceType = kv::KyCameraInterfaceType::mipiCsi2; }},
      {"isKoviraCamera", [](CameraFields& f) { f.isKoviraCamera = false; }},
      {"isInitialized", [](CameraFields& f) { f.isInitialized = false; }},
      {"isOpen", [](CameraFields& f) { f.isOpen = false; }},
      {"controlMode", [](CameraFields& f) { f.controlMode = ControlMode::uvc; }},
      {"formatList element", [](CameraFields& f) { f.formatList[0] = yuy2(640, 480, 15); }},
      {"formatList length", [](CameraFields& f) { f.formatList.pop_back(); }},
      {"selectedFormatIndex", [](CameraFields& f) { f.selectedFormatIndex = 0; }},
      {"ospProfileFlag", [](CameraFields& f) { f.ospProfileFlag = kv::KyOspProfileFlag::enabledAndSave; }},
      {"productName", [](CameraFields& f) { f.productName = "P13"; }},
      {"uid", [](CameraFields& f) { f.uid = "AB13"; }},
      {"vendorId", [](CameraFields& f) { f.vendorId.reset(); }},
      {"productId", [](CameraFields& f) { f.productId = "0a2c"; }},
      {"usbSpeed", [](CameraFields& f) { f.usbSpeed = kv::KyUsbDeviceSpeed::high; }},
      {"uvcModule", [](CameraFields& f) { f.uvcModule.reset(); }},
      {"sensorModule", [](CameraFields& f) { f.sensorModule = "P12-M"; }},
      {"isOnSimulation", [](CameraFields& f) { f.isOnSimulation = true; }},
  };
  const CameraEntity base(fullFields());
  EXPECT_EQ(base, CameraEntity(fullFields()));
  for (const auto& [field, change] : changes) {
    // Each change is applied to fresh fields, so an earlier change cannot hide one that equality
    // misses.
    CameraFields changed = fullFields();
    change(changed);
    EXPECT_NE(base, CameraEntity(changed)) << field;
    // Both models have handle 7, so the difference must come from the field.
    EXPECT_NE(CameraModel(fullFields(), {7}), CameraModel(changed, {7})) << field;
  }
}

TEST(CameraEntityTest, ModelsAndEntitiesAreDifferentKinds) {
  const CameraModel model(fullFields(), {7});
  const CameraEntity entity(fullFields());
  // The cast compares the two through the base type, where the kind still has to count although
  // all fields are equal.
  EXPECT_NE(static_cast<const CameraEntity&>(model), entity);
  EXPECT_NE(model, CameraModel(fullFields(), {8}));
  EXPECT_EQ(model, CameraModel(fullFields(), {7}));
  // toEntity() drops the handle and with it the model kind, which is what makes this equality
  // hold.
  EXPECT_EQ(model.toEntity(), entity);
  EXPECT_FALSE(model.toEntity().isModel());
  EXPECT_TRUE(model.isModel());
}

TEST(CameraEntityTest, CopyWithReplacesTheGivenFieldsAndKeepsTheRest) {
  const CameraEntity base(fullFields());
  // Designated initializers must follow the order in which the struct declares its members;
  // reordering these does not compile.
  const CameraEntity copy = base.copyWith({.controlMode = ControlMode::uvc,
                                           .isOnSimulation = true,
                                           .isOpen = false,
                                           .selectedFormatIndex = 0,
                                           .sensorModule = "P12-M"});
  CameraFields expected = fullFields();
  expected.controlMode = ControlMode::uvc;
  expected.isOnSimulation = true;
  expected.isOpen = false;
  expected.selectedFormatIndex = 0;
  expected.sensorModule = "P12-M";
  EXPECT_EQ(copy, CameraEntity(expected));
  // Nothing given: an equal copy; an optional field cannot be cleared.
  EXPECT_EQ(base.copyWith({}), base);
  // An empty optional means "not given", so copyWith keeps the old uid instead of clearing it.
  EXPECT_EQ(base.copyWith({.uid = std::nullopt}).uid(), "AB12");
}

TEST(CameraEntityTest, ACopyKeepsItsKind) {
  const CameraModel model(fullFields(), {42});
  // A model takes the vendor id as a separate second argument; when that is left out, as further
  // down, the old id 3407 stays.
  const CameraModel copy = model.copyWith({.isOpen = false}, "9999");
  EXPECT_EQ(copy.handle(), kv::KyCameraHandle{42});
  EXPECT_EQ(copy.vendorId(), "9999");
  EXPECT_FALSE(copy.isOpen());
  EXPECT_EQ(model.copyWith({}).vendorId(), "3407");
  // A model passed on as a camera stays a model with its handle.
  const CameraEntity& asCamera = model;
  // The copy is made through the base type, yet it must keep handle 42: the comparison with the
  // model's own copy would fail otherwise.
  const CameraEntity moved = asCamera.copyWith({.controlMode = ControlMode::uvc});
  EXPECT_TRUE(moved.isModel());
  EXPECT_EQ(moved, model.copyWith({.controlMode = ControlMode::uvc}));
  EXPECT_FALSE(CameraEntity(fullFields()).copyWith({}).isModel());
}

TEST(CameraEntityTest, SelectedFormatOnlyForAnIndexWithinTheList) {
  struct Case {
    std::optional<int> index;
    std::optional<CameraFormatEntity> expected;
  };
  const CameraFormatEntity mjpg{1, 1280, 720, 30, KyImageFormat::mjpg};
  // The list has two formats, so 0 and 1 are valid and 2 is the first index past the end. An index
  // outside the list gives no format, just as an absent one does.
  for (const Case& c : std::vector<Case>{
           {0, yuy2(640, 480)}, {1, mjpg}, {2, std::nullopt}, {-1, std::nullopt}, {std::nullopt, std::nullopt}}) {
    CameraFields f = fullFields();
    f.selectedFormatIndex = c.index;
    // The 999 merely labels the case without an index in a failure message.
    EXPECT_EQ(CameraEntity(f).selectedFormat(), c.expected) << c.index.value_or(999);
  }
  CameraFields empty = fullFields();
  empty.formatList.clear();
  EXPECT_FALSE(CameraEntity(empty).hasFormatList());
  EXPECT_TRUE(CameraEntity(fullFields()).hasFormatList());
}

TEST(CameraEntityTest, DerivedNamesAndFlags) {
  struct Case {
    std::string deviceName;
    bool ehdr;
    std::string simplified;
  };
  // The simplified name ends right after the last C or M that follows a hyphen: "P-M10-C5" loses
  // its 5 and becomes "P-M10-C". Names without such a part stay whole. EHDR is expected for the
  // names containing 0821 or 0822, whatever precedes the number.
  for (const Case& c : std::vector<Case>{{"AB-C12-M-X", false, "AB-C12-M"},
                                         {"P-M10-C5", false, "P-M10-C"},
                                         {"P-C10-M5", false, "P-C10-M"},
                                         {"KV0821", true, "KV0821"},
                                         {"x0822-C1", true, "x0822-C"},
                                         {"Plain Cam", false, "Plain Cam"},
                                         {"", false, ""}}) {
    CameraFields f = fullFields();
    f.deviceName = c.deviceName;
    const CameraEntity camera(f);
    EXPECT_EQ(camera.isSupportEHDR(), c.ehdr) << c.deviceName;
    EXPECT_EQ(camera.simplifiedDeviceName(), c.simplified) << c.deviceName;
  }
  // Both mode flags derive from controlMode, so exactly one of them holds for each of the two
  // modes.
  CameraFields uvc = fullFields();
  uvc.controlMode = ControlMode::uvc;
  EXPECT_TRUE(CameraEntity(uvc).isUvcMode());
  EXPECT_FALSE(CameraEntity(uvc).isIspMode());
  EXPECT_TRUE(CameraEntity(fullFields()).isIspMode());
}

TEST(CameraEntityTest, DisplayUidKeepsAtMostTheLastSixteenCharacters) {
  struct Case {
    std::optional<std::string> uid;
    std::optional<std::string> expected;
  };
  // Eighteen characters lose the first two, sixteen stay as they are and shorter uids are not
  // padded. An empty uid is treated like an absent one.
  for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt},
                                         {"", std::nullopt},
                                         {"0123456789ABCDEF", "0123456789ABCDEF"},
                                         {"XY0123456789ABCDEF", "0123456789ABCDEF"},
                                         {"AB12", "AB12"}}) {
    CameraFields f = fullFields();
    f.uid = c.uid;
    EXPECT_EQ(CameraEntity(f).displayUid(), c.expected) << c.uid.value_or("<absent>");
    // The details entity has to shorten in the same way. Its constructor takes the uid second,
    // while fromRawData takes it fourth.
    const kv::CameraDetailsEntity details(std::nullopt, c.uid, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                          std::nullopt);
    EXPECT_EQ(details.displayUid(), c.expected);
  }
}

TEST(ControlModeTest, TextFormsAndParsing) {
  EXPECT_EQ(ControlMode(ControlMode::uvc).toString(), "UVC");
  EXPECT_EQ(ControlMode(ControlMode::isp).toString(), "ISP");
  // Parsing ignores case, although the text form is upper case.
  EXPECT_EQ(ControlMode::fromString("Isp"), ControlMode::isp);
  EXPECT_EQ(ControlMode::fromString("UVC"), ControlMode::uvc);
  // Caught by hand instead of with EXPECT_THROW because the message matters too: it repeats the
  // rejected text unchanged. FAIL covers the case where nothing is thrown.
  try {
    ControlMode::fromString("Auto");
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Invalid control mode: Auto");
  }
}

TEST(PreferredStreamFormatTest, DisplayNamesAndExactLookup) {
  using kv::PreferredStreamFormat;
  std::vector<std::string> names;
  for (auto value : PreferredStreamFormat::values()) names.push_back(PreferredStreamFormat(value).displayName());
  // The order of values() is part of the expectation, not just the names.
  EXPECT_EQ(names, (std::vector<std::string>{"YUY2", "UYVY", "NV12", "MJPEG"}));
  EXPECT_EQ(PreferredStreamFormat(PreferredStreamFormat::mjpg).imageFormat(), KyImageFormat::mjpg);
  EXPECT_EQ(PreferredStreamFormat(PreferredStreamFormat::nv12).imageFormat(), KyImageFormat::nv12);
  EXPECT_EQ(PreferredStreamFormat::fromDisplayName("MJPEG"), PreferredStreamFormat::mjpg);
  EXPECT_EQ(PreferredStreamFormat::fromDisplayName("UYVY"), PreferredStreamFormat::uyvy);
  // The lookup wants the exact display name, which is "MJPEG"; the enumerator's own spelling is
  // refused in either case.
  EXPECT_EQ(PreferredStreamFormat::fromDisplayName("MJPG"), std::nullopt);
  EXPECT_EQ(PreferredStreamFormat::fromDisplayName("mjpg"), std::nullopt);
  EXPECT_EQ(PreferredStreamFormat(PreferredStreamFormat::yuy2).toString(), "PreferredStreamFormat.yuy2");
}

TEST(CameraFormatTest, DescriptionsAndTextForms) {
  const CameraFormatEntity mjpg{2, 1280, 720, 30, KyImageFormat::mjpg};
  EXPECT_EQ(mjpg.resolutionString(), "1280 x 720");
  // A camera format is shown as "MJPG", unlike the preferred stream format with its "MJPEG", so
  // the two names cannot be exchanged.
  EXPECT_EQ(mjpg.formatDisplayName(), "MJPG");
  EXPECT_EQ(mjpg.description(), "1280 x 720 @ 30fps (MJPG)");
  EXPECT_EQ(mjpg.toString(), "CameraFormatEntity(1280 x 720 @ 30fps (MJPG))");
  EXPECT_EQ(CameraFormatEntity(0, 640, 480, 15, KyImageFormat::rgb16).description(), "640 x 480 @ 15fps (RGB16)");
  // The index takes part in equality: the same picture format at another index is a different
  // entry.
  EXPECT_NE(mjpg, CameraFormatEntity(3, 1280, 720, 30, KyImageFormat::mjpg));
}

TEST(CameraFormatTest, ModelReadsTheSdkMap) {
  // Format number 4 is read as mjpg, and toJson() writes the same 4 back. The ordered JSON type
  // keeps the keys in insertion order, which the comparison of the dumped text relies on.
  const auto model = kv::CameraFormatModel::fromMap(
      nlohmann::ordered_json{{"mediatypeIdx", 2}, {"width", 1280}, {"height", 720}, {"framerate", 30}, {"format", 4}});
  EXPECT_EQ(model.toEntity(), CameraFormatEntity(2, 1280, 720, 30, KyImageFormat::mjpg));
  EXPECT_EQ(model.toEntity().description(), "1280 x 720 @ 30fps (MJPG)");
  EXPECT_EQ(model.toJson().dump(), R"({"mediatypeIdx":2,"width":1280,"height":720,"framerate":30,"format":4})");

  // Missing keys and a null both become 0, and the unknown format number 10 becomes none instead
  // of an error.
  const auto partial =
      kv::CameraFormatModel::fromMap(nlohmann::ordered_json{{"width", 640}, {"height", nullptr}, {"format", 10}});
  EXPECT_EQ(partial.toEntity(), CameraFormatEntity(0, 640, 0, 0, KyImageFormat::none));

  const auto list =
      kv::CameraFormatModel::fromMapList({nlohmann::ordered_json{{"width", 1}}, nlohmann::ordered_json{{"width", 2}}});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].width(), 2);
  // A value that is present but of the wrong type is rejected, not replaced by 0.
  EXPECT_THROW(kv::CameraFormatModel::fromMap(nlohmann::ordered_json{{"width", "wide"}}), std::invalid_argument);
}

TEST(CameraDetailsTest, TextFormShowsDisplayUidAndNulls) {
  // The uid has 18 characters, so the text below shows it without the leading XY. Absent values
  // are printed as null.
  const auto details = kv::CameraDetailsModel::fromRawData("0a2b", "P12", "P12-C", "XY0123456789ABCDEF",
                                                           kv::KyUsbDeviceSpeed::superSpeed, std::nullopt, "3407");
  EXPECT_EQ(details.toString(),
            "CameraDetailsEntity(productName: P12, uid: 0123456789ABCDEF, vendorId: 3407, productId: 0a2b, "
            "usbSpeed: 5Gbit/s, uvcModule: null, sensorModule: P12-C)");
  EXPECT_EQ(kv::CameraDetailsEntity().toString(),
            "CameraDetailsEntity(productName: null, uid: null, vendorId: null, productId: null, usbSpeed: null, "
            "uvcModule: null, sensorModule: null)");
}

TEST(SensorTypeUtilsTest, ColourLetterAndModuleName) {
  // The low byte holds the colour letter and the high byte the sub code, both as ASCII: 0x43 is C
  // and 0x31 is 1, which together read "C1".
  const auto info = kv::SensorTypeUtils::getSensorTypeFromHeaderValue(0x3143);
  EXPECT_EQ(info.colorCode(), "C");
  EXPECT_EQ(info.subCode(), "1");
  EXPECT_EQ(info.colorSuffix(), "-C");
  EXPECT_EQ(info.toString(), "C1");
  // The module name uses the colour suffix alone and leaves out the sub code. Without a product
  // name there is nothing to attach it to, so no name is built.
  EXPECT_EQ(kv::SensorTypeUtils::buildSensorModuleName("P12", info), "P12-C");
  EXPECT_EQ(kv::SensorTypeUtils::buildSensorModuleName("", info), std::nullopt);
  // A value of a single byte still yields its colour letter.
  EXPECT_EQ(kv::SensorTypeUtils::getSensorTypeFromHeaderValue(0x4D).colorCode(), "M");
}

TEST(CameraDiscoveryTest, PathsAndIndicesByTheFinalGroup) {
  // The path is taken from the last pair of brackets, so "(HD)" in the first entry is passed over.
  // The second entry ends in a group that is not a device path.
  const auto discovery =
      kv::CameraDiscoveryModel::fromSdkResponse({"USB Cam (HD) (/dev/video2)", "Other (usb-1)", "Cam A (/dev/video0)"})
          .toEntity();
  EXPECT_EQ(discovery.getDevicePathFromIndex(0), "/dev/video2");
  // The index is valid here, but the entry has no path; 3 and -1 below lie outside the list. All
  // three give the same empty result.
  EXPECT_EQ(discovery.getDevicePathFromIndex(1), std::nullopt);
  EXPECT_EQ(discovery.getDevicePathFromIndex(3), std::nullopt);
  EXPECT_EQ(discovery.getDevicePathFromIndex(-1), std::nullopt);
  // The result is the position in the list, 2, and not the number at the end of the path.
  EXPECT_EQ(discovery.getDeviceIndexFromPath("/dev/video0"), 2);
  // Text from an earlier group is no path, so it finds nothing.
  EXPECT_EQ(discovery.getDeviceIndexFromPath("HD"), std::nullopt);
  EXPECT_EQ(discovery.getDeviceIndexFromPath(""), std::nullopt);
  EXPECT_TRUE(discovery.discoveredAt().isValid());
}

}  // namespace
