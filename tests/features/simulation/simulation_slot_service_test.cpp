// The grid's value types and pure transitions.
#include <gtest/gtest.h>

#include "features/simulation/domain/services/simulation_slot_service.h"
#include "features/simulation/simulation_test_support.h"
#include "support/log_capture.h"

namespace {

using kv::CameraConfigType;
using kv::SimulationLayoutType;
using kv::SimulationSlotService;
using kv::SimulationState;
using kvtest::gridCamera;

constexpr const char* kTag = "SimulationSlotService";

class SimulationSlotServiceTest : public ::testing::Test {
 protected:
  // Cameras in the given slots of the eight-slot grid; slot s streams when s is odd.
  SimulationState withCameras(std::initializer_list<int> slots) {
    SimulationState state = SimulationState::initial();
    for (int s : slots) {
      state = service.assignCamera(state, s, gridCamera("/dev/video" + std::to_string(s)), CameraConfigType::profile,
                                   std::nullopt, "p" + std::to_string(s), s);
      if (s % 2 == 1) state = service.updateStreamingState(state, s, true);
    }
    return state;
  }

  kvtest::LogCapture log;
  SimulationSlotService service;
};

TEST_F(SimulationSlotServiceTest, InitialStateAndTextForms) {
  const SimulationState state = SimulationState::initial();
  EXPECT_EQ(state.layout(), SimulationLayoutType::simulation8);
  ASSERT_EQ(state.slots().size(), 8u);
  for (const auto& [index, slot] : state.slots()) EXPECT_EQ(slot, kv::SimulationSlot::empty(index));
  EXPECT_EQ(state.cameraCount(), 0);
  EXPECT_EQ(state.streamingCount(), 0);
  EXPECT_FALSE(state.hasSavedState());
  EXPECT_EQ(state.toString(), "SimulationState(layout: simulation8, slots: 8, cameras: 0, streaming: 0)");

  const SimulationState two = withCameras({2, 3});
  EXPECT_EQ(two.toString(), "SimulationState(layout: simulation8, slots: 8, cameras: 2, streaming: 1)");
  EXPECT_EQ(two.getSlot(3)->toString(),
            "SimulationSlot(index: 3, hasCamera: true, streaming: true, config: CameraConfigType.profile)");
  EXPECT_EQ(two.getSlot(3)->config.toString(), "CameraConfig(type: Profile, profile: p3)");
  EXPECT_EQ(kv::CameraConfig::defaultConfig().toString(), "CameraConfig(type: Default, profile: null)");
  EXPECT_EQ(kv::displayName(CameraConfigType::ospProfile), "OSP Profile");
  EXPECT_EQ(kv::iconName(SimulationLayoutType::simulation2), "simulation2");
  EXPECT_EQ(kv::slotCount(SimulationLayoutType::simulation1), 1);
}

TEST_F(SimulationSlotServiceTest, CanAssignCamera) {
  SimulationState state = withCameras({2});
  const SimulationState four = state.copyWithLayout(SimulationLayoutType::simulation4);
  struct Case {
    const char* name;
    const SimulationState& state;
    int slot;
    kv::CameraEntity camera;
    bool expected;
  } cases[] = {
      {"same camera, same slot", state, 2, gridCamera("/dev/video2"), true},
      {"same camera, other slot", state, 5, gridCamera("/dev/video2"), false},
      {"uninitialised camera", state, 5, gridCamera("/dev/video9", false), false},
      {"free camera, free slot", state, 5, gridCamera("/dev/video9"), true},
      {"slot 5 under four slots", four, 5, gridCamera("/dev/video9"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(service.canAssignCamera(c.state, c.slot, c.camera), c.expected) << c.name;
}

TEST_F(SimulationSlotServiceTest, AssignStoresConfigurationAndKeepsTheHandle) {
  const kv::FirmwareInfoEntity firmware{"1.2", "", "3.4", kv::KyCameraInterfaceType::usb};
  const auto model = kvtest::gridCameraModel("/dev/video4", 77);
  SimulationState state =
      service.assignCamera(SimulationState::initial(), 1, model, CameraConfigType::profile, firmware);
  auto slot = *state.getSlot(1);
  EXPECT_EQ(slot.config.profileName, "");
  EXPECT_EQ(slot.config.profileIndex, 0);
  EXPECT_EQ(slot.config.firmwareInfo, firmware);
  ASSERT_TRUE(slot.camera->isModel());
  EXPECT_TRUE(slot.camera->isOnSimulation());
  EXPECT_EQ(*slot.camera, model.copyWith({.isOnSimulation = true}));

  state = service.assignCamera(state, 1, gridCamera("/dev/video5"), CameraConfigType::ospProfile, std::nullopt, "x", 3);
  state = service.updateStreamingState(state, 1, true);
  state = service.assignCamera(state, 1, gridCamera("/dev/video6"), CameraConfigType::ospProfile, std::nullopt, "x", 3);
  slot = *state.getSlot(1);
  EXPECT_EQ(slot.camera->devicePath(), "/dev/video6");
  EXPECT_FALSE(slot.isStreaming);
  EXPECT_EQ(slot.config, (kv::CameraConfig{CameraConfigType::ospProfile, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_TRUE(log.contains("Assigning camera /dev/video6 to slot 1"));
  EXPECT_TRUE(log.contains("Successfully assigned camera to slot 1"));
}

TEST_F(SimulationSlotServiceTest, RefusalsReturnTheSameStateAndLog) {
  const SimulationState state = withCameras({2}).copyWithLayout(SimulationLayoutType::simulation4);
  struct Case {
    const char* name;
    std::function<SimulationState()> transition;
    const char* logLine;
  } cases[] = {
      {"assign to a missing slot",
       [&] { return service.assignCamera(state, 6, gridCamera("/dev/video9"), CameraConfigType::defaultConfig); },
       "Slot 6 not found"},
      {"remove from an empty slot", [&] { return service.removeCamera(state, 1); }, "Slot 1 is already empty"},
      {"remove from a missing slot", [&] { return service.removeCamera(state, 7); }, "Slot 7 is already empty"},
      {"flag of a missing slot", [&] { return service.updateStreamingState(state, 5, true); },
       "Cannot update streaming state - slot 5 not found"},
      {"flag of an empty slot", [&] { return service.updateStreamingState(state, 2, true); },
       "Cannot update streaming state - slot 2 has no camera"},
      {"camera of an empty slot", [&] { return service.updateCameraInSlot(state, 3, gridCamera("/dev/video9")); },
       "Cannot update camera - slot 3 has no camera"},
      {"no flags", [&] { return service.updateMultipleStreamingStates(state, {}); }, nullptr},
      {"flags of empty slots only",
       [&] {
         return service.updateMultipleStreamingStates(state, {{1, true}, {6, true}});
       },
       nullptr},
      {"the current layout", [&] { return state.copyWithLayout(SimulationLayoutType::simulation4); }, nullptr},
  };
  for (const auto& c : cases) {
    log.clear();
    EXPECT_TRUE(c.transition().isSameAs(state)) << c.name;
    if (c.logLine) {
      EXPECT_EQ(log.messages(kTag), std::vector<std::string>{c.logLine}) << c.name;
    }
  }
}

TEST_F(SimulationSlotServiceTest, TransitionsChangeOnlyTheirSlot) {
  const SimulationState state = withCameras({2, 4});
  SimulationState next = service.removeCamera(state, 2);
  EXPECT_EQ(*next.getSlot(2), kv::SimulationSlot::empty(2));
  EXPECT_EQ(next.getSlot(4), state.getSlot(4));
  EXPECT_TRUE(state.getSlot(2)->hasCamera()) << "the old state is untouched";

  next = service.updateMultipleStreamingStates(state, {{2, true}, {3, true}, {4, true}});
  EXPECT_EQ(next.streamingCount(), 2);
  EXPECT_FALSE(next.getSlot(3)->isStreaming);

  auto changed = gridCamera("/dev/video4").copyWith({.selectedFormatIndex = 2});
  next = service.updateCameraInSlot(service.updateStreamingState(state, 4, true), 4, changed);
  EXPECT_EQ(next.getSlot(4)->camera, changed);
  EXPECT_TRUE(next.getSlot(4)->isStreaming);
  EXPECT_EQ(next.getSlot(4)->config, state.getSlot(4)->config);
}

TEST_F(SimulationSlotServiceTest, LayoutChangesPackAndGrow) {
  const SimulationState state = withCameras({1, 4, 6});
  const SimulationState two = state.copyWithLayout(SimulationLayoutType::simulation2);
  ASSERT_EQ(two.slots().size(), 2u);
  EXPECT_EQ(two.layout(), SimulationLayoutType::simulation2);
  EXPECT_EQ(*two.getSlot(0), state.getSlot(1)->copyWith(0));
  EXPECT_EQ(*two.getSlot(1), state.getSlot(4)->copyWith(1));
  EXPECT_TRUE(two.getSlot(0)->isStreaming);
  EXPECT_EQ(two.getSlot(1)->config.profileName, "p4");

  const SimulationState eight = two.copyWithLayout(SimulationLayoutType::simulation8);
  ASSERT_EQ(eight.slots().size(), 8u);
  EXPECT_EQ(eight.getSlot(0), two.getSlot(0));
  EXPECT_EQ(eight.getSlot(1), two.getSlot(1));
  for (int i = 2; i < 8; ++i) EXPECT_EQ(*eight.getSlot(i), kv::SimulationSlot::empty(i));

  const SimulationState four = withCameras({2, 3}).copyWithLayout(SimulationLayoutType::simulation4);
  EXPECT_EQ(four.getSlot(0)->camera->devicePath(), "/dev/video2");
  EXPECT_EQ(four.getSlot(1)->camera->devicePath(), "/dev/video3");
  EXPECT_FALSE(four.getSlot(2)->hasCamera());
}

}  // namespace
