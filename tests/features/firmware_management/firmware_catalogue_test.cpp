/*
 * Feeds small JSON documents to the catalogue checks and models and compares exact failure texts,
 * entities and written JSON. The checks throw at the first problem, and checkText turns that into
 * a string so that good and bad documents fit in one table. The reading tests go straight from
 * fromJson to entities without the checks, so they show what the models put up with on their own.
 * The last tests fix the names, keys and file kinds that belong to each firmware type and the
 * fields of progress events.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors/exceptions.h"
#include "features/firmware_management/data/datasources/firmware_catalogue_checks.h"
#include "features/firmware_management/data/models/camera_modules_model.h"
#include "features/firmware_management/data/models/firmware_list_model.h"
#include "features/firmware_management/domain/entities/firmware_update_progress_entity.h"

namespace kv {
namespace {

// The check's failure text, or "" when the document passes.
template <class Check>
std::string checkText(Check check, const char* document) {
  // Only ServerException is turned into text. Any other exception, such as one for a document that
  // does not parse, leaves the helper and fails the test, so a typing slip in a table cannot pass
  // for a check's answer.
  try {
    check(json::parse(document));
    return "";
  } catch (const ServerException& error) {
    return error.message();
  }
}

// A complete release with all four required fields, used wherever a case is about something else.
constexpr const char* kRelease = R"({"version": "1.0", "url": "https://h/f.img", "date": "2024-01-01", "note": []})";

// Puts kRelease in place of each RELEASE, 7 being the length of that word. The search restarts
// from the beginning every time and still ends, because kRelease does not contain the word in
// capitals.
std::string withRelease(const std::string& text) {
  std::string out = text;
  for (std::size_t at; (at = out.find("RELEASE")) != std::string::npos;) out.replace(at, 7, kRelease);
  return out;
}

TEST(FirmwareCatalogueChecksTest, CameraModulesChecksFailWithTheFirstProblemInDocumentOrder) {
  struct Case {
    const char* document;
    const char* text;
  };
  // Presence is checked rather than type for interface and firmware_list: in the fourth case
  // series A passes with a number and a null, and the complaint is about B. Likewise the null
  // interface in the sixth case counts as present, so the missing firmware_list is what gets
  // reported.
  const Case cases[] = {
      {R"({"series": {"S": {"interface": "USB", "firmware_list": "uvc_firmware", "modules": ["M"]}}})", ""},
      {R"({})", R"(Camera modules JSON missing required "series" field)"},
      {R"({"series": []})", R"(Camera modules JSON "series" field must be an object)"},
      {R"({"series": {"A": {"interface": 1, "firmware_list": null, "modules": []}, "B": 3}})",
       R"(Series "B" must be an object)"},
      {R"({"series": {"S": {"firmware_list": "f", "modules": []}}})",
       R"(Series "S" missing required field "interface")"},
      {R"({"series": {"S": {"interface": null, "modules": []}}})",
       R"(Series "S" missing required field "firmware_list")"},
      {R"({"series": {"S": {"interface": "USB", "firmware_list": "f", "modules": "M"}}})",
       R"(Series "S" modules field must be a list)"},
  };
  for (const auto& c : cases) EXPECT_EQ(checkText(validateCameraModulesJson, c.document), c.text) << c.document;
}

TEST(FirmwareCatalogueChecksTest, FirmwareListChecksFailWithTheFirstProblemInDocumentOrder) {
  struct Case {
    std::string document;
    const char* text;
  };
  // Keys ending in _pool are pools, the others are versions. The third case has a version group
  // split by product and still counts as having no version entries. Where a document has two
  // problems, the one written first is expected, as with the bad pool item ahead of the bad stable
  // field, so the parser must keep the order of keys.
  const Case cases[] = {
      {withRelease(R"({"uvc_firmware": {"stable": ["1.0"]}, "uvc_firmware_pool": {"1.0": RELEASE}})"), ""},
      {R"({"uvc_firmware": {"stable": ["1.0"]}})", "Firmware list JSON missing firmware pool entries"},
      {withRelease(R"({"isp_firmware": {"M": {"stable": ["1.0"]}}, "isp_firmware_pool": {"1.0": RELEASE}})"),
       "Firmware list JSON missing firmware version entries"},
      {R"({"uvc_firmware": {"stable": ["1.0"]}, "uvc_firmware_pool": {"1.0": {"version": "1.0", "url": "u", "date": "d"}}})",
       R"(Firmware item "1.0" missing required field "note")"},
      {R"({"uvc_firmware": {"stable": []}, "uvc_firmware_pool": {"1.0": {"version": "1.0", "url": "u", "date": "d", "note": "n"}}})",
       R"(Firmware item "1.0" note field must be a list)"},
      {R"({"uvc_firmware_pool": {"1.0": []}, "uvc_firmware": {"stable": 1}})",
       R"(Firmware item "1.0" in pool "uvc_firmware_pool" must be an object)"},
      {R"({"uvc_firmware": {"stable": "1.0"}, "x_pool": []})",
       R"(Firmware version "uvc_firmware" stable field must be a list)"},
      {R"({"uvc_firmware": {"stable": [], "beta": {}}, "x_pool": {}})",
       R"(Firmware version "uvc_firmware" beta field must be a list)"},
      {R"({"x_pool": [], "uvc_firmware": {"stable": []}})", R"(Firmware pool "x_pool" must be an object)"},
  };
  for (const auto& c : cases) EXPECT_EQ(checkText(validateFirmwareListJson, c.document.c_str()), c.text) << c.document;
}

TEST(FirmwareCatalogueReadingTest, ProductGroupsGiveAnEntryPerProductAndOneJoinedEntry) {
  // Mixes usable entries with ones to be passed over: a text at the top level, a number and an
  // object without version lists inside a group, a group with nothing usable, and a pool item that
  // is not an object.
  const json document = json::parse(withRelease(R"({
    "notes": "ignored",
    "isp_firmware": {"A": {"stable": [1]}, "B": {"stable": ["2"], "beta": ["3"]}, "odd": 5, "C": {"x": 1}},
    "uvc_firmware": {"stable": ["1.0"], "beta": null},
    "empty_group": {"x": {"y": 1}},
    "uvc_firmware_pool": {"1.0": RELEASE, "skipped": "text", "2.0": {"version": null, "url": "u", "date": "d", "note": [1, true]}}
  })"));
  const FirmwareListEntity list = FirmwareListModel::fromJson(document).toEntity();

  std::vector<std::string> keys;
  for (const auto& [key, versions] : list.firmwareVersions) keys.push_back(key);
  // The products of a group come first, in document order, followed by the joined entry under the
  // group's own key. "odd", "C" and "empty_group" leave no entry behind.
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "isp_firmware", "uvc_firmware"}));
  EXPECT_EQ(*list.firmwareVersions.find("A"), (FirmwareVersionsEntity{{"1"}, {}}));
  // Joined from A and B: stable 1 and 2, beta 3. The number 1 in A has become the text "1".
  EXPECT_EQ(*list.firmwareVersions.find("isp_firmware"), (FirmwareVersionsEntity{{"1", "2"}, {"3"}}));
  EXPECT_EQ(*list.firmwareVersions.find("uvc_firmware"), (FirmwareVersionsEntity{{"1.0"}, {}}));

  const FirmwarePool& pool = *list.firmwarePools.find("uvc_firmware_pool");
  EXPECT_EQ(pool.size(), 2u);
  EXPECT_EQ(*pool.find("1.0"), (FirmwareItemEntity{"1.0", "https://h/f.img", "2024-01-01", {}, std::nullopt, false}));
  // A null version reads as empty text, and the notes 1 and true are turned into text.
  EXPECT_EQ(*pool.find("2.0"), (FirmwareItemEntity{"", "u", "d", {"1", "true"}, std::nullopt, false}));
}

TEST(FirmwareCatalogueReadingTest, ModelsWriteThemselvesBackVersionsBeforePools) {
  const json document =
      json::parse(withRelease(R"({"uvc_firmware_pool": {"1.0": RELEASE}, "uvc_firmware": {"stable": ["1.0"]}})"));
  const json expected = json::parse(
      withRelease(R"({"uvc_firmware": {"stable": ["1.0"], "beta": []}, "uvc_firmware_pool": {"1.0": RELEASE}})"));
  // Compared as dumped text because the order of keys is the point: the pool stands first in the
  // input and last in the output. The missing beta list is written as an empty one.
  EXPECT_EQ(FirmwareListModel::fromJson(document).toJson().dump(), expected.dump());

  const json modules = json::parse(
      R"({"series": {"S": {"interface": "USB", "firmware_list": "uvc_firmware", "modules": ["M"]}}, "other": 1})");
  // The unknown key "other" is not carried over into the written document.
  EXPECT_EQ(CameraModulesModel::fromJson(modules).toJson().dump(),
            R"({"series":{"S":{"interface":"USB","firmware_list":"uvc_firmware","modules":["M"]}}})");
  // A document without "series" reads as an empty catalogue; refusing it is left to the check.
  EXPECT_TRUE(CameraModulesModel::fromJson(json::object()).series.empty());
}

TEST(FirmwareCatalogueReadingTest, TheFirstSeriesInDocumentOrderNamesAModulesFirmware) {
  // M-1 is in both series, and Zeta stands before Alpha. A container sorted by name would find
  // Alpha first and answer uvc_firmware.
  const json document = json::parse(R"({"series": {
    "Zeta": {"interface": "USB", "firmware_list": "uvc_prx_firmware", "modules": ["M-1"]},
    "Alpha": {"interface": "USB", "firmware_list": "uvc_firmware", "modules": ["M-1", "M-2"]}}})");
  const CameraModulesEntity modules = CameraModulesModel::fromJson(document).toEntity();
  EXPECT_EQ(modules.getFirmwareListForCameraModule("M-1"), "uvc_prx_firmware");
  EXPECT_EQ(modules.getFirmwareListForCameraModule("M-2"), "uvc_firmware");
  // "M" is only the beginning of the listed names, so this shows that a module must match in full.
  EXPECT_EQ(modules.getFirmwareListForCameraModule("M"), std::nullopt);
  EXPECT_EQ(modules.series.find("Zeta")->toString(),
            "CameraSeriesEntity(interface: USB, firmwareList: uvc_prx_firmware, modules: [M-1])");
}

TEST(FirmwareTypeTest, EachKindHasItsNamesKeysAndFileKind) {
  struct Case {
    FirmwareType type;
    const char* displayName;
    const char* key;
    const char* extension;
    bool uvc;
  };
  // ravn and sensor share one key, so a key alone cannot tell them apart; the lookup back from the
  // key has to settle on one.
  const Case cases[] = {
      {FirmwareType::uvcWrc, "UVC", "uvc_firmware", "img", true},
      {FirmwareType::uvcQor, "UVC QOR", "uvc_qor_firmware", "img", true},
      {FirmwareType::uvcRavn, "UVC RAVN", "uvc_ravn_firmware", "img", true},
      {FirmwareType::uvcPrx, "UVC PRX", "uvc_prx_firmware", "img", true},
      {FirmwareType::uvcPrxJd2, "UVC PRX JD2", "uvc_prx_jd2_firmware", "img", true},
      {FirmwareType::ravn, "RAVN", "isp_firmware", "bin", false},
      {FirmwareType::sensor, "Sensor", "isp_firmware", "bin", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(displayName(c.type), c.displayName);
    EXPECT_EQ(dialogTitle(c.type), std::string(c.displayName) + " Firmware Update");
    EXPECT_EQ(catalogueKey(c.type), c.key);
    EXPECT_EQ(poolKey(c.type), std::string(c.key) + "_pool");
    EXPECT_EQ(fileExtension(c.type), c.extension);
    EXPECT_EQ(isUvcFirmware(c.type), c.uvc);
    // Every UVC key maps back to its kind; the sensor key gives sensor, never ravn.
    EXPECT_EQ(firmwareTypeFromFirmwareListKey(c.key), c.uvc ? c.type : FirmwareType::sensor);
  }
  // A pool key is not accepted as a list key, although it begins with one.
  EXPECT_EQ(firmwareTypeFromFirmwareListKey("uvc_firmware_pool"), std::nullopt);
  EXPECT_EQ(toString(FirmwareType::uvcPrxJd2), "FirmwareType.uvcPrxJd2");
  EXPECT_EQ(toString(FirmwareUpdateStep::cleaningIspBootdata), "FirmwareUpdateStep.cleaningIspBootdata");
}

TEST(FirmwareUpdateProgressEntityTest, ErrorEventsHaveTheirFixedForm) {
  // The caller gives just the message. State, header texts and zero progress are fixed, and the
  // step stays empty, so an error event does not tell which step failed.
  EXPECT_EQ(FirmwareUpdateProgressEntity::error("boom"),
            (FirmwareUpdateProgressEntity{FirmwareUpdateState::error, std::nullopt, 0, "boom", "Error", "Update Failed",
                                          false}));
  const auto updating =
      FirmwareUpdateProgressEntity::updating("Writing", 40, true, FirmwareUpdateStep::updatingUvcFirmware, "Step 2");
  EXPECT_EQ(updating.state, FirmwareUpdateState::updating);
  EXPECT_EQ(updating.step, FirmwareUpdateStep::updatingUvcFirmware);
  EXPECT_EQ(updating.subheaderText, "Step 2");
  EXPECT_EQ(updating.progress, 40);
}

}  // namespace
}  // namespace kv
