/*
 * Checks how CameraUtils picks one stream format out of a list and how it takes apart camera
 * entries written as "name (path)". The format tests steer the choice through a static reader that
 * supplies the preferred format or, when no reader is set, through the options service found in
 * the service locator. Both are process-wide state, so the fixture clears them after each of its
 * tests. The entry tests pass plain strings and need no setup.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <stdexcept>

#include "core/platform/preferences/preference_store.h"
#include "core/platform/service_locator.h"
#include "core/services/options_preferences_service.h"
#include "core/utils/camera_utils.h"
#include "features/camera_management/domain/entities/preferred_stream_format.h"
#include "support/event_loop.h"

namespace {

using kv::CameraFormatEntity;
using kv::CameraUtils;
using kv::KyImageFormat;
using kv::PreferredStreamFormat;

// The first field is 0 and the fourth 30 for each format, so cases differ only in kind and size.
// An expected 1 or 2 can therefore only be a position in the list, not a value stored in the
// entity.
CameraFormatEntity f(KyImageFormat format, int w, int h) { return {0, w, h, 30, format}; }

// How the preferred stream format is read in one case.
enum class Options { notInitialized, yuy2, mjpg, nv12, throws };

class SelectOptimalFormatTest : public ::testing::Test {
 protected:
  // An empty reader brings back the lookup through the service locator, which the second fixture
  // test relies on. A reader or service left behind would decide the format in the next test.
  void TearDown() override {
    CameraUtils::setPreferredStreamFormatReader({});
    kv::sl.reset();
  }
  static void use(Options options) {
    // The option is captured by value because the reader is kept and called after this function
    // has returned.
    CameraUtils::setPreferredStreamFormatReader([options]() -> std::optional<PreferredStreamFormat> {
      switch (options) {
        case Options::notInitialized:
          return std::nullopt;
        case Options::yuy2:
          return PreferredStreamFormat::yuy2;
        case Options::mjpg:
          return PreferredStreamFormat::mjpg;
        case Options::nv12:
          return PreferredStreamFormat::nv12;
        case Options::throws:
          // The exception has to be swallowed inside the selection: the "failing options" case
          // expects the same 1 as the uninitialised one.
          throw std::runtime_error("no options");
      }
      // Each enumerator returns or throws above, so this is reached only by a value outside the
      // enum.
      return std::nullopt;
    });
  }
};

TEST_F(SelectOptimalFormatTest, TableOfFormatListsAndPreferences) {
  using F = KyImageFormat;
  struct Case {
    const char* name;
    std::vector<CameraFormatEntity> formats;
    Options options;
    // Position in `formats`. It is 0 for an empty list too, so a caller must check for emptiness
    // before indexing.
    int expected;
  };
  // Without a usable preference, a listed resolution wins: 640x480 beats the larger 1280x960,
  // while 1280x720 beats 640x480. If no valid format has a listed resolution, the smallest area
  // wins: 320x240 is 76,800 against 480,000 for 800x600, which gives index 2. On a tie the earlier
  // stays: 800x600 and 600x800 are both 480,000, which gives 0. RGB and BGR entries are passed
  // over, and a list of nothing else gives 0.
  const std::vector<Case> cases = {
      {"empty list", {}, Options::mjpg, 0},
      {"preferred format beats a larger preferred resolution",
       {f(F::mjpg, 1280, 720), f(F::yuy2, 1920, 1080)},
       Options::mjpg,
       0},
      {"preferred YUY2 at 1080p", {f(F::mjpg, 1280, 720), f(F::yuy2, 1920, 1080)}, Options::yuy2, 1},
      {"preferred format at its best preferred resolution",
       {f(F::mjpg, 640, 480), f(F::mjpg, 1280, 720), f(F::mjpg, 1920, 1080)},
       Options::mjpg,
       2},
      {"preferred format at any resolution",
       {f(F::yuy2, 1920, 1080), f(F::nv12, 800, 600), f(F::nv12, 320, 240)},
       Options::nv12,
       1},
      {"not initialised: resolution order", {f(F::yuy2, 640, 480), f(F::mjpg, 1280, 720)}, Options::notInitialized, 1},
      {"failing options: resolution order", {f(F::yuy2, 640, 480), f(F::mjpg, 1280, 720)}, Options::throws, 1},
      {"preferred format missing: resolution order", {f(F::yuy2, 1280, 960), f(F::yuy2, 640, 480)}, Options::mjpg, 1},
      {"only invalid formats at preferred resolutions: smallest valid",
       {f(F::bgr, 1920, 1080), f(F::yuy2, 800, 600), f(F::nv12, 320, 240)},
       Options::mjpg,
       2},
      {"same, options not initialised",
       {f(F::bgr, 1920, 1080), f(F::yuy2, 800, 600), f(F::nv12, 320, 240)},
       Options::notInitialized,
       2},
      {"invalid format of the preferred kind is skipped",
       {f(F::rgb, 1920, 1080), f(F::uyvy, 1920, 1080)},
       Options::mjpg,
       1},
      {"only RGB formats", {f(F::rgb, 320, 240), f(F::rgb, 160, 120)}, Options::mjpg, 0},
      {"equal smallest areas: the earlier",
       {f(F::yuy2, 800, 600), f(F::uyvy, 600, 800), f(F::nv12, 1000, 1000)},
       Options::notInitialized,
       0},
  };
  for (const Case& c : cases) {
    use(c.options);
    EXPECT_EQ(CameraUtils::selectOptimalFormatIndex(c.formats), c.expected) << c.name;
  }
}

// The two formats are chosen so that the answers differ: an MJPEG preference gives 0 and the
// resolution order gives 1. The change from 1 to 0 at the end shows that the stored preference was
// used.
TEST_F(SelectOptimalFormatTest, ReadsTheOptionsServiceOfTheServiceLocator) {
  const std::vector<CameraFormatEntity> formats = {f(KyImageFormat::mjpg, 1280, 720),
                                                   f(KyImageFormat::yuy2, 1920, 1080)};
  // Not registered: the lookup fails and the resolution order decides.
  EXPECT_EQ(CameraUtils::selectOptimalFormatIndex(formats), 1);

  QTemporaryDir dir;
  auto store = std::make_shared<kv::PreferenceStore>(dir.filePath("prefs.json"));
  // The value is stored before the service is registered, so the 1 expected after registration is
  // not due to a missing preference.
  ASSERT_TRUE(kvtest::run(store->setString("preferred_stream_format", "MJPEG")).isRight());
  auto service = std::make_shared<kv::OptionsPreferencesService>([store] { return store; });
  // The factory hands out the instance held by the test, so initialising `service` below also
  // changes what the locator returns.
  kv::sl.registerLazySingleton<kv::OptionsPreferencesService>([service] { return service; });
  // Registered but not initialised yet.
  EXPECT_EQ(CameraUtils::selectOptimalFormatIndex(formats), 1);
  kvtest::run(service->initialize());
  ASSERT_TRUE(service->isInitialized());
  EXPECT_EQ(CameraUtils::selectOptimalFormatIndex(formats), 0);
}

TEST(CameraUtilsTest, DeviceEntries) {
  struct Case {
    std::string entry;
    std::optional<std::string> path;
    std::string name;
  };
  // Only the last parentheses, at the very end, are taken off the name, so "(HD)" stays in it.
  // They are removed even when their text is no path, as with "usb1". A space after the closing
  // one means there is no such ending, and the whole trimmed text becomes the name.
  for (const Case& c : std::vector<Case>{
           {"Cam A (/dev/video2)", "/dev/video2", "Cam A"},
           {"Cam (HD) (/dev/video2)", "/dev/video2", "Cam (HD)"},
           {"Cam A ( /dev/video3 )", "/dev/video3", "Cam A"},
           {"Cam A (usb1)", std::nullopt, "Cam A"},
           {"Cam A (usb-1)", std::nullopt, "Cam A"},
           {"Cam A", std::nullopt, "Cam A"},
           {"Cam A (/dev/video2) ", std::nullopt, "Cam A (/dev/video2)"},
           {R"(Win Cam (\\?\usb#vid_1&pid_2))", R"(\\?\usb#vid_1&pid_2)", "Win Cam"},
           {"  Spaced  ", std::nullopt, "Spaced"},
           {"", std::nullopt, ""},
       }) {
    EXPECT_EQ(CameraUtils::extractDevicePath(c.entry), c.path) << c.entry;
    EXPECT_EQ(CameraUtils::extractCameraName(c.entry), c.name) << c.entry;
  }
}

TEST(CameraUtilsTest, AvailabilityAndDisconnection) {
  const std::vector<std::string> previous = {"A (/dev/video0)", "B (/dev/video2)", "C (none)"};
  const std::vector<std::string> current = {"B (/dev/video2)", "D (HD) (/dev/video4)"};
  // Only video0 is reported: B is in both lists, D is new, and C has no device path to compare
  // although it is gone.
  EXPECT_EQ(CameraUtils::getDisconnectedCameras(previous, current), (std::set<std::string>{"/dev/video0"}));
  EXPECT_TRUE(CameraUtils::getDisconnectedCameras(current, current).empty());
  EXPECT_TRUE(CameraUtils::isCameraAvailableByDevicePath("/dev/video4", current));
  EXPECT_FALSE(CameraUtils::isCameraAvailableByDevicePath("HD", current));
  // An empty path matches nothing, not even an entry with empty parentheses.
  EXPECT_FALSE(CameraUtils::isCameraAvailableByDevicePath("", {"X ()", "Y"}));
  EXPECT_EQ(CameraUtils::findCameraIndexByDevicePath("/dev/video4", current), 1);
  EXPECT_EQ(CameraUtils::findCameraIndexByDevicePath("/dev/video9", current), std::nullopt);
  EXPECT_EQ(CameraUtils::findCameraIndexByDevicePath("", current), std::nullopt);
}

}  // namespace
