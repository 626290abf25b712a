/*
 * Checks the helpers behind profile export: turning a profile name into a file name, adding the
 * extension, and choosing the message shown in place of the profile selection. They are plain
 * functions of their arguments, so tables of input and expected output cover them.
 */
#include "features/profile_management/presentation/utils/profile_export_rules.h"

#include <gtest/gtest.h>

#include "core/platform/gcc_false_warnings.h"

namespace kv {
namespace {

using profile_export::safeFileName;
using profile_export::selectionMessage;
using profile_export::withJsonExtension;

TEST(ProfileExportRulesTest, ProfileNamesBecomeSafeFileNames) {
  // A run of unsuitable characters becomes one underscore, and underscores at the ends are
  // dropped: ": " and the double space each give a single "_". If nothing is left, as with " :/ ",
  // the name is "profile". Long names are cut to 100 characters.
  const std::vector<std::pair<QString, QString>> cases{
      {"My Cam: day/night  2", "My_Cam_day_night_2"},
      {" :/ ", "profile"},
      {"", "profile"},
      {"<a>|b?*c\\d\"e", "a_b_c_d_e"},
      {"__tab\tand\nline__", "tab_and_line"},
      {"Profile_1", "Profile_1"},
      {QString(120, 'x'), QString(100, 'x')},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(safeFileName(name), safe) << name.toStdString();
}

TEST(ProfileExportRulesTest, JsonExtensionIsAppendedUnlessPresentInAnyCase) {
  EXPECT_EQ(withJsonExtension("/tmp/a.JSON"), "/tmp/a.JSON");
  EXPECT_EQ(withJsonExtension("/tmp/a.json"), "/tmp/a.json");
  // Another extension is kept and .json is added after it, so "a.txt" does not turn into "a.json".
  EXPECT_EQ(withJsonExtension("/tmp/a.txt"), "/tmp/a.txt.json");
  EXPECT_EQ(withJsonExtension("/tmp/a"), "/tmp/a.json");
  // The parts are joined with a slash even if the folder already ends in one; POSIX paths treat
  // the double slash as one.
  EXPECT_EQ((SaveProfileResult{"/tmp/", "a.json"}.fullPath()), "/tmp//a.json");
}

CameraEntity exportCamera(bool initialised) {
  CameraFields fields;
  fields.deviceName = "CamA";
  fields.devicePath = "/dev/video0";
  fields.isInitialized = initialised;
  return CameraEntity(fields);
}

// The table's nested optionals draw GCC 12's false warning at -O2 when they are destroyed.
KV_GCC_FALSE_MAYBE_UNINITIALIZED_BEGIN
TEST(ProfileExportRulesTest, SelectionFieldShowsAMessageUntilThereAreProfiles) {
  using Camera = AsyncValue<std::optional<CameraEntity>>;
  const CameraProfileEntity withProfiles{.deviceName = "CamA", .profiles = {{.profileName = "Profile_1"}}};
  const auto ready = Camera::data(exportCamera(true));
  const auto data = ProfileSetState::data(withProfiles);
  struct Case {
    Camera camera;
    ProfileSetState profiles;
    // Empty means that no message is needed and the selection can be shown.
    std::optional<QString> message;
  };
  // The camera rows come with good profile data, which shows that the camera is judged first. A
  // missing set and an empty one give the same message.
  const std::vector<Case> cases{
      {Camera::loading(), data, "Loading camera..."},
      {Camera::error("lost"), data, "Camera error"},
      {Camera::data(std::nullopt), data, "Camera not initialized"},
      {Camera::data(exportCamera(false)), data, "Camera not initialized"},
      {ready, ProfileSetState::loading(), "Loading profiles..."},
      {ready, ProfileSetState::error(ProfileFailure("x")), "Error loading profiles"},
      {ready, ProfileSetState::data(std::nullopt), "No profiles available"},
      {ready, ProfileSetState::data(CameraProfileEntity{.deviceName = "CamA"}), "No profiles available"},
      {ready, data, std::nullopt},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(selectionMessage(cases[i].camera, cases[i].profiles), cases[i].message) << "case " << i;
  }
}
KV_GCC_FALSE_MAYBE_UNINITIALIZED_END

}  // namespace
}  // namespace kv
