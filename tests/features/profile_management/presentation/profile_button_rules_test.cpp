/*
 * Checks which controls of the profile panel are available for a given camera and profile set.
 * Without an initialised camera all of them are off; beyond that, each control depends on whether
 * profiles exist, whether the selected index is valid and whether the selected profile has
 * settings.
 */
#include "features/profile_management/presentation/utils/profile_button_rules.h"

#include <gtest/gtest.h>

#include "../profile_test_support.h"

namespace kv {
namespace {

using Camera = AsyncValue<std::optional<CameraEntity>>;

CameraEntity buttonCamera(bool initialised) {
  CameraFields fields;
  fields.deviceName = "CamA";
  fields.devicePath = "/dev/video0";
  fields.isInitialized = initialised;
  return CameraEntity(fields);
}

// The set has two profiles, so the valid indexes are 0 and 1, and selectedSaved concerns the one
// at index 1. Without settings that profile is a bare name.
ProfileSetState setWith(int index, bool selectedSaved) {
  CameraProfileEntity set{.deviceName = "CamA", .defaultProfileIndex = index};
  set.profiles.push_back({.profileName = "Profile_1"});
  set.profiles.push_back(selectedSaved ? kvtest::savedProfile("Profile_2") : ProfileEntity{.profileName = "Profile_2"});
  return ProfileSetState::data(set);
}

TEST(ProfilePanelRulesTest, ButtonsFollowCameraIndexAndSettings) {
  const Camera ready = Camera::data(buttonCamera(true));
  struct Case {
    const char* what;
    Camera camera;
    ProfileSetState profiles;
    ProfilePanelControls expected;
  };
  // Value initialisation leaves every control off, the expected result for the four rows without a
  // ready camera.
  const ProfilePanelControls none{};
  // Adding needs only a ready camera, even while profiles are loading or have failed. The dropdown
  // needs a non-empty set but no valid index, so 2 and -1 leave it usable. An unsaved profile can
  // be removed or saved but not activated.
  const std::vector<Case> cases{
      {"no camera", Camera::data(std::nullopt), setWith(1, true), none},
      {"camera not initialised", Camera::data(buttonCamera(false)), setWith(1, true), none},
      {"camera loading", Camera::loading(), setWith(1, true), none},
      {"camera error", Camera::error("x"), setWith(1, true), none},
      {"saved profile selected", ready, setWith(1, true), {true, true, true, true, true}},
      {"unsaved profile selected", ready, setWith(1, false), {true, true, true, false, true}},
      {"index past the end", ready, setWith(2, true), {true, true, false, false, false}},
      {"negative index", ready, setWith(-1, true), {true, true, false, false, false}},
      {"no set", ready, ProfileSetState::data(std::nullopt), {false, true, false, false, false}},
      {"empty set",
       ready,
       ProfileSetState::data(CameraProfileEntity{.deviceName = "CamA"}),
       {false, true, false, false, false}},
      {"profiles loading", ready, ProfileSetState::loading(), {false, true, false, false, false}},
      {"profiles failed", ready, ProfileSetState::error(ProfileFailure("x")), {false, true, false, false, false}},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since the checks below are the same for each case.
    SCOPED_TRACE(c.what);
    const ProfilePanelControls got = profile_panel::controls(c.camera, c.profiles);
    EXPECT_EQ(got.dropdown, c.expected.dropdown);
    EXPECT_EQ(got.add, c.expected.add);
    EXPECT_EQ(got.remove, c.expected.remove);
    EXPECT_EQ(got.activate, c.expected.activate);
    EXPECT_EQ(got.save, c.expected.save);
  }
}

}  // namespace
}  // namespace kv
