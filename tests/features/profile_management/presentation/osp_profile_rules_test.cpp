/*
 * Checks the rules that decide which OSP panel controls are on or usable, and the order in which
 * clearing resets the UVC properties. The rules work on plain values, so no widget or SDK is
 * involved.
 */
#include "features/profile_management/presentation/utils/osp_profile_rules.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using Camera = AsyncValue<std::optional<CameraEntity>>;

// Builds a loaded camera that varies only in the two properties the rules look at; the name and
// path are fixed.
Camera ospCamera(bool initialised, KyOspProfileFlag flag) {
  return Camera::data(CameraEntity(CameraFields{
      .deviceName = "CamA", .devicePath = "/dev/video0", .isInitialized = initialised, .ospProfileFlag = flag}));
}

TEST(OspPanelRulesTest, SwitchAndButtonsFollowReadinessFlagAndStreaming) {
  using F = KyOspProfileFlag;
  struct Case {
    const char* what;
    Camera camera;
    bool streaming;
    OspPanelControls expected;  // switchOn, switchUsable, buttons, streamingHint
  };
  // The first four rows expect everything off although streaming is on, so camera readiness
  // outweighs the rest. For a ready camera the switch stays usable, and an enabled flag shows the
  // buttons while streaming or the hint while not, but not both.
  const std::vector<Case> cases{
      {"no camera", Camera::data(std::nullopt), true, {}},
      {"camera loading", Camera::loading(), true, {}},
      {"camera error", Camera::error("x"), true, {}},
      {"not initialised, flag set, streaming", ospCamera(false, F::enabled), true, {}},
      {"ready, disabled, streaming", ospCamera(true, F::disabled), true, {false, true, false, false}},
      {"ready, disabled, not streaming", ospCamera(true, F::disabled), false, {false, true, false, false}},
      {"ready, enabled, not streaming", ospCamera(true, F::enabled), false, {true, true, false, true}},
      {"ready, saved, not streaming", ospCamera(true, F::enabledAndSave), false, {true, true, false, true}},
      {"ready, enabled, streaming", ospCamera(true, F::enabled), true, {true, true, true, false}},
      {"ready, saved, streaming", ospCamera(true, F::enabledAndSave), true, {true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OspPanelControls got = osp_panel::controls(c.camera, c.streaming);
    // Comparing field by field makes a failure name the control that is wrong.
    EXPECT_EQ(got.switchOn, c.expected.switchOn);
    EXPECT_EQ(got.switchUsable, c.expected.switchUsable);
    EXPECT_EQ(got.buttons, c.expected.buttons);
    EXPECT_EQ(got.streamingHint, c.expected.streamingHint);
  }
}

TEST(OspPanelRulesTest, ClearResetsTheAdjustableUvcPropertiesExposureAndGainFirst) {
  using U = UvcPropertyType;
  // The comparison covers the order as well as the content, so adding or moving a property must be
  // matched here.
  EXPECT_EQ(osp_panel::uvcResetOrder(),
            (std::vector<U>{U::exposure, U::gain, U::whiteBalance, U::contrast, U::saturation, U::sharpness, U::gamma,
                            U::brightness, U::backlightCompensation}));
}

}  // namespace
}  // namespace kv
