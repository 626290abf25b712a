/*
 * Drives firmware lookup from a module name to its releases, through the real use case and
 * repository, over a catalogue held in memory as JSON. A lookup goes from the module to the series
 * that lists it, from there to a firmware list, and from that list's version keys to the matching
 * pool of releases. The fixture keeps a handle on the catalogue source that the repository reads,
 * so a test can make reads fail after everything is wired up. The later tests take the pure rules
 * around the lookup: comparing versions, deriving the UVC kind, choosing the module to look up,
 * and choosing file extensions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors/exceptions.h"
#include "features/firmware_management/data/datasources/firmware_remote_data_source.h"
#include "features/firmware_management/data/repositories/firmware_repository_impl.h"
#include "features/firmware_management/domain/usecases/determine_latest_firmware_version_usecase.h"
#include "features/firmware_management/domain/usecases/get_firmware_file_extensions_usecase.h"
#include "features/firmware_management/domain/usecases/get_firmware_for_module_usecase.h"
#include "features/firmware_management/domain/utils/firmware_module_utils.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

// Catalogues handed in as JSON; a set exception is raised by every read instead.
class FakeCatalogueSource : public FirmwareRemoteDataSource {
 public:
  // "TWICE" stands in two series with different firmware lists, so the releases returned tell
  // which series was picked. The other modules are each in one series.
  json modules = json::parse(R"({"series": {
      "First": {"interface": "USB", "firmware_list": "uvc_prx_firmware", "modules": ["UVC-PRX3-A", "TWICE"]},
      "Second": {"interface": "USB", "firmware_list": "uvc_firmware", "modules": ["WRC-1", "TWICE"]},
      "Third": {"interface": "USB", "firmware_list": "uvc_qor_firmware", "modules": ["ONLY-BETA-MODULE"]},
      "Fourth": {"interface": "USB", "firmware_list": "uvc_ravn_firmware", "modules": ["NO-POOL-MODULE"]}}})");
  // The gaps are deliberate test data: the stable key "missing" has no pool entry, and
  // "uvc_ravn_firmware" has no pool at all. In "isp_firmware_pool" the keys differ from the
  // versions (s2 holds 1.7.0), which shows that a result carries the version field and not the
  // key.
  json list = json::parse(R"({
      "uvc_firmware": {"stable": ["2.0", "missing", "1.0"], "beta": ["3.0-beta"]},
      "uvc_prx_firmware": {"stable": ["p1"]},
      "uvc_qor_firmware": {"beta": ["q1"]},
      "uvc_ravn_firmware": {"stable": ["r1"]},
      "isp_firmware": {"KV0821": {"stable": ["s2"], "beta": ["s3"]}, "KV0821-X": {"stable": ["s1"]}},
      "uvc_firmware_pool": {
        "2.0": {"version": "2.0", "url": "https://h/2.img", "date": "d2", "note": ["two"]},
        "1.0": {"version": "1.0", "url": "https://h/1.img", "date": "d1", "note": []},
        "3.0-beta": {"version": "3.0-beta", "url": "https://h/3.img", "date": "d3", "note": []}},
      "uvc_prx_firmware_pool": {"p1": {"version": "p1", "url": "https://h/p.img", "date": "d", "note": []}},
      "uvc_qor_firmware_pool": {"q1": {"version": "q1", "url": "https://h/q.img", "date": "d", "note": []}},
      "isp_firmware_pool": {
        "s1": {"version": "0.9", "url": "https://h/s1.bin", "date": "d", "note": []},
        "s2": {"version": "1.7.0", "url": "https://h/s2.bin", "date": "d", "note": []},
        "s3": {"version": "1.8.0", "url": "https://h/s3.bin", "date": "d", "note": []}}})");
  // Message for a ServerException. check() tests it before raiseOther, so it wins when both are
  // set.
  std::optional<std::string> raise;
  // Makes reads fail with an exception that is not a ServerException, to reach the repository's
  // general error path.
  bool raiseOther = false;

  QCoro::Task<CameraModulesModel> getCameraModules() override {
    check();
    co_return CameraModulesModel::fromJson(modules);
  }
  QCoro::Task<FirmwareListModel> getFirmwareList() override {
    check();
    co_return FirmwareListModel::fromJson(list);
  }
  void clearCache() override {}
  bool isOfflineMode() const override { return false; }

 private:
  // Called inside the coroutine bodies, so the exception is kept in the returned task and surfaces
  // where the task is awaited, as a failed download would.
  void check() const {
    if (raise) throw ServerException(*raise);
    if (raiseOther) throw std::runtime_error("disk on fire");
  }
};

// GoogleTest builds a new fixture for each test, so a changed catalogue or raise flag does not
// carry over to the next one.
class FirmwareLookupTest : public ::testing::Test {
 protected:
  Result<std::vector<FirmwareItemEntity>> lookUp(const std::string& module, FirmwareType type, bool beta) {
    return kvtest::run(useCase.call({module, type, beta}));
  }
  // Flattens a result for comparison: a beta release 3.0-beta becomes "3.0-beta*". A failed result
  // gives an empty list, so comparing with a non-empty expectation also catches a failure.
  static std::vector<std::string> versionsOf(const Result<std::vector<FirmwareItemEntity>>& result) {
    std::vector<std::string> versions;
    if (result.isRight()) {
      for (const auto& item : result.rightValue()) versions.push_back(item.version + (item.isBeta ? "*" : ""));
    }
    return versions;
  }

  // Must stay declared before useCase, whose initialiser passes this pointer to the repository;
  // members are initialised in declaration order.
  std::shared_ptr<FakeCatalogueSource> source = std::make_shared<FakeCatalogueSource>();
  GetFirmwareForModuleUseCase useCase{std::make_shared<FirmwareRepositoryImpl>(source)};
};

TEST_F(FirmwareLookupTest, ReleasesComeInCatalogueOrderWithBetaCopiesLast) {
  struct Case {
    const char* module;
    FirmwareType type;
    bool beta;
    std::vector<std::string> versions;  // "*" marks isBeta
  };
  const std::vector<Case> cases = {
      // The series decides the entry, not the kind asked for; keys without a release are skipped.
      {"WRC-1", FirmwareType::uvcPrx, false, {"2.0", "1.0"}},
      {"WRC-1", FirmwareType::uvcWrc, true, {"2.0", "1.0", "3.0-beta*"}},
      // A module in two series: the first one in catalogue order.
      {"TWICE", FirmwareType::uvcWrc, false, {"p1"}},
      // A sensor module with "-C" finds its product entry; one without finds the same name.
      {"KV0821-C", FirmwareType::sensor, true, {"1.7.0", "1.8.0*"}},
      {"KV0821", FirmwareType::ravn, false, {"1.7.0"}},
      {"KV0821-X", FirmwareType::sensor, false, {"0.9"}},
      {"ONLY-BETA-MODULE", FirmwareType::uvcQor, true, {"q1*"}},
  };
  // Trace for WRC-1 with beta: series "Second" leads to uvc_firmware, the stable keys 2.0, missing
  // and 1.0 lose the one without a pool entry, and 3.0-beta is appended with its mark.
  for (const auto& c : cases) {
    auto result = lookUp(c.module, c.type, c.beta);
    EXPECT_EQ(versionsOf(result), c.versions) << c.module;
  }
  // back() is the beta release because betas follow the stable ones. Comparing the whole entity
  // also covers url, date, the empty note list and the beta flag.
  const auto beta = lookUp("WRC-1", FirmwareType::uvcWrc, true).rightValue().back();
  EXPECT_EQ(beta, (FirmwareItemEntity{"3.0-beta", "https://h/3.img", "d3", {}, std::nullopt, true}));
  // The catalogue keeps its own release unmarked.
  const FirmwareListEntity list = FirmwareListModel::fromJson(source->list).toEntity();
  EXPECT_FALSE(list.firmwarePools.find("uvc_firmware_pool")->find("3.0-beta")->isBeta);
  EXPECT_TRUE(list.getStableFirmwareItems("uvc_ravn_firmware").empty());
}

TEST_F(FirmwareLookupTest, LookupsThatFindNothingOrCannotReadFail) {
  struct Case {
    const char* module;
    FirmwareType type;
    bool beta;
    const char* text;
  };
  // The first case asks without beta for a module whose list has beta keys alone, so nothing is
  // left to return. An unlisted UVC module gets a different text from one that is listed but has
  // no releases.
  const Case cases[] = {
      {"ONLY-BETA-MODULE", FirmwareType::uvcQor, false,
       R"(No firmware found for module "ONLY-BETA-MODULE" with firmware type "UVC QOR")"},
      // A versions entry whose pool is missing gives no releases, not an error of its own.
      {"NO-POOL-MODULE", FirmwareType::uvcRavn, true,
       R"(No firmware found for module "NO-POOL-MODULE" with firmware type "UVC RAVN")"},
      {"UNKNOWN", FirmwareType::uvcWrc, true, R"(Module "UNKNOWN" not found in supported camera modules)"},
      {"KV9999-C", FirmwareType::sensor, true,
       R"(No firmware found for module "KV9999-C" with firmware type "Sensor")"},
  };
  for (const auto& c : cases) {
    auto result = lookUp(c.module, c.type, c.beta);
    // An assertion rather than an expectation, so that leftValue() is not read from a successful
    // result.
    ASSERT_TRUE(result.isLeft()) << c.module;
    EXPECT_EQ(result.leftValue(), ServerFailure(c.text));
  }

  // The text of a ServerException must arrive unchanged in the ServerFailure, since it is already
  // worded for the user.
  source->raise =
      "Failed to load firmware list. Please check your internet connection or ensure offline firmware "
      "data is available.";
  EXPECT_EQ(lookUp("WRC-1", FirmwareType::uvcWrc, false).leftValue(), ServerFailure(*source->raise));
  // Without this reset check() would throw the ServerException again and raiseOther would not be
  // reached.
  source->raise.reset();
  source->raiseOther = true;
  EXPECT_EQ(lookUp("WRC-1", FirmwareType::uvcWrc, false).leftValue(), ServerFailure("Unexpected error: disk on fire"));
}

TEST(DetermineLatestFirmwareVersionTest, ComparesWithTheFirstRelease) {
  struct Case {
    const char* current;
    std::vector<std::string> releases;
    bool latest;
  };
  // Missing parts count as zero (1.2 equals 1.2.0), parts compare as numbers (1.9 is older than
  // 1.10), and a suffix such as -rc is ignored. Surrounding spaces are trimmed, and the later 9.0
  // does not matter because the first release decides. A blank current version or an empty release
  // list gives false.
  const Case cases[] = {
      {"1.2", {"1.2.0"}, true},      {"1.9", {"1.10"}, false},       {"1.10", {"1.9"}, true},
      {"2.0.1-rc", {"2.0.1"}, true}, {"2.0.0-rc", {"2.0.1"}, false}, {" 1.6.2 ", {"1.6.2", "9.0"}, true},
      {"   ", {"1.0"}, false},       {"", {"1.0"}, false},           {"1.0", {}, false},
  };
  const DetermineLatestFirmwareVersionUseCase useCase;
  for (const auto& c : cases) {
    std::vector<FirmwareItemEntity> items;
    for (const auto& version : c.releases) items.push_back({version, "u", "d", {}, std::nullopt, false});
    EXPECT_EQ(useCase.call(c.current, items), c.latest) << "'" << c.current << "'";
  }
}

TEST(FirmwareModuleUtilsTest, TheUvcKindFollowsTheModulePrefix) {
  struct Case {
    std::optional<std::string> module;
    FirmwareType type;
  };
  // The digit matters: "UVC-PRX3-01" is uvcPrx, while "UVC-PRX-x" matches neither PRX form and
  // ends in uvcWrc, the default that a missing module gets too.
  const Case cases[] = {
      {"WRS-0821", FirmwareType::uvcRavn},   {"UVC-PRX-JD2-01", FirmwareType::uvcPrxJd2},
      {"UVC-PRX3-01", FirmwareType::uvcPrx}, {"UVC-PRX-x", FirmwareType::uvcWrc},
      {"WRC-0821", FirmwareType::uvcWrc},    {"Kovira KV-0821-C12-M", FirmwareType::uvcWrc},
      {std::nullopt, FirmwareType::uvcWrc},
  };
  for (const auto& c : cases) {
    const CameraEntity camera(CameraFields{.deviceName = "cam", .uvcModule = c.module});
    EXPECT_EQ(determineUvcFirmwareType(camera), c.type) << c.module.value_or("none");
  }
  EXPECT_EQ(determineUvcFirmwareType(std::nullopt), FirmwareType::uvcWrc);
}

TEST(FirmwareModuleUtilsTest, TheLookupModuleFallsBackToTheSimplifiedDeviceName) {
  kvtest::LogCapture log;
  const CameraEntity full(CameraFields{
      .deviceName = "Kovira KV-0821-C12-M", .uvcModule = "Kovira KV-0821-C12-M", .sensorModule = "KV0821-C"});
  // UVC kinds take the UVC module name; ravn, like sensor, takes the sensor module name. With both
  // names present nothing is logged.
  EXPECT_EQ(getCameraModule(full, FirmwareType::uvcPrx), "Kovira KV-0821-C12-M");
  EXPECT_EQ(getCameraModule(full, FirmwareType::ravn), "KV0821-C");
  EXPECT_TRUE(log.entries().empty());

  const CameraEntity bare(CameraFields{.deviceName = "Kovira KV-0821-C12-M", .sensorModule = ""});
  EXPECT_EQ(getCameraModule(bare, FirmwareType::sensor), bare.simplifiedDeviceName());
  // Exactly one message under this tag is expected, naming the kind whose module was not
  // available.
  EXPECT_EQ(log.messages("FirmwareInformationContent"),
            (std::vector<std::string>{"Module name not available for Sensor, falling back to device name"}));
}

TEST(GetFirmwareFileExtensionsTest, UvcKindsTakeImgFilesTheOthersBin) {
  const GetFirmwareFileExtensionsUseCase useCase;
  using Pair = std::pair<std::string, std::vector<std::string>>;
  // The pair holds the file dialog's title and the accepted extensions, which carry no leading
  // dot.
  EXPECT_EQ(useCase.call(FirmwareType::uvcPrxJd2), (Pair{"Select UVC Firmware (.img)", {"img"}}));
  EXPECT_EQ(useCase.call(FirmwareType::ravn), (Pair{"Select Firmware (.bin)", {"bin"}}));
}

}  // namespace
}  // namespace kv
