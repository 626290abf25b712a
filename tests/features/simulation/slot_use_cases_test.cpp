// Putting a camera into a slot, applying its configuration, and the per-slot record.
#include <gtest/gtest.h>

#include "features/simulation/domain/usecases/apply_camera_configuration_use_case.h"
#include "features/simulation/domain/usecases/assign_camera_to_slot_use_case.h"
#include "features/simulation/presentation/providers/simulation_camera_provider.h"
#include "features/simulation/simulation_fakes.h"
#include "features/simulation/simulation_test_support.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace {

using kv::CameraConfigType;
using kvtest::gridCamera;

// Real use cases run here over recording fakes. GoogleTest builds a new fixture object for each
// test, so the calls a fake has recorded and the faults set on it do not carry over to the next
// test.
class SlotUseCasesTest : public ::testing::Test {
 protected:
  // The use case returns a coroutine task, and kvtest::run drives it and hands back its value.
  // Name and index default to empty because OSP and default configurations are requested without a
  // profile selection.
  kv::Result<kv::CameraEntity> configure(const kv::CameraEntity& camera, CameraConfigType type,
                                         std::optional<std::string> name = std::nullopt,
                                         std::optional<int> index = std::nullopt) {
    return kvtest::run(configureUseCase->call(camera, type, name, index));
  }
  // Reduces a result to one string so that a table row can hold either outcome in a single column.
  // A right value is reported as the literal "success", without looking at the camera inside.
  static std::string messageOf(const kv::Result<kv::CameraEntity>& result) {
    return result.isLeft() ? result.leftValue().message() : "success";
  }

  kvtest::LogCapture log;
  std::shared_ptr<kvtest::FakeFirmwareInfo> firmware = std::make_shared<kvtest::FakeFirmwareInfo>();
  std::shared_ptr<kvtest::FakeGetProfiles> profiles = std::make_shared<kvtest::FakeGetProfiles>();
  std::shared_ptr<kvtest::FakeApplyProfile> apply = std::make_shared<kvtest::FakeApplyProfile>();
  std::shared_ptr<kvtest::FakeActivateOsp> osp = std::make_shared<kvtest::FakeActivateOsp>();
  // Must stay below the fakes: members are initialised in declaration order, and this initialiser
  // copies the firmware pointer. Declared above it, it would read a pointer that is not yet
  // constructed.
  std::shared_ptr<kv::AssignCameraToSlotUseCase> assignUseCase =
      std::make_shared<kv::AssignCameraToSlotUseCase>(firmware);
  std::shared_ptr<kv::ApplyCameraConfigurationUseCase> configureUseCase =
      std::make_shared<kv::ApplyCameraConfigurationUseCase>(apply, osp, profiles);
};

TEST_F(SlotUseCasesTest, AssignmentKeepsTheCameraAndNeverFailsOnFirmware) {
  const auto model = kvtest::gridCameraModel("/dev/video0", 12);
  // With an answer available, the record carries the firmware info and the selection unchanged:
  // name "day" at index 0.
  auto result = kvtest::run(assignUseCase->call(model, CameraConfigType::profile, "day", 0));
  ASSERT_TRUE(result.isRight());
  EXPECT_EQ(result.rightValue().camera, model);
  EXPECT_TRUE(result.rightValue().camera.isModel());
  EXPECT_EQ(result.rightValue().firmwareInfo, firmware->answer);
  EXPECT_EQ(result.rightValue().profileName, "day");
  EXPECT_EQ(result.rightValue().selectedProfileIndex, 0);

  // An empty answer stands for a camera whose firmware cannot be read. The assignment still
  // succeeds, and the reason is found in the log, not in the result.
  firmware->answer.reset();
  result = kvtest::run(assignUseCase->call(model, CameraConfigType::defaultConfig));
  ASSERT_TRUE(result.isRight());
  EXPECT_FALSE(result.rightValue().firmwareInfo);
  EXPECT_TRUE(log.contains("Failed to fetch firmware info for camera /dev/video0: no firmware"));

  // A thrown exception has to be absorbed just like an ordinary failure. The log wording differs,
  // "Exception while fetching" against "Failed to fetch", so the two paths can be told apart.
  firmware->raise = true;
  result = kvtest::run(assignUseCase->call(model, CameraConfigType::defaultConfig));
  ASSERT_TRUE(result.isRight());
  EXPECT_FALSE(result.rightValue().firmwareInfo);
  EXPECT_TRUE(log.contains("Exception while fetching firmware info for camera /dev/video0: Exception: usb stalled"));
}

// Checks both the order and the bounds of the selection checks. A missing name or index is refused
// before the profile store is read. An index can be judged only against the stored list, so those
// rows cost one read.
TEST_F(SlotUseCasesTest, ProfileConfigurationChecksItsSelection) {
  const auto camera = gridCamera("/dev/video0", true, true, "KV-0821");
  profiles->profiles = kvtest::twoProfiles("KV-0821");
  // In each row storeReads is the number of profile store lookups expected for that row alone.
  // With two stored profiles the valid indexes are 0 and 1, so 3 and -1 are refused with the same
  // text as an absent set.
  struct Case {
    const char* name;
    std::optional<std::string> profileName;
    std::optional<int> profileIndex;
    bool withStore;
    std::string expected;
    int storeReads;
  } cases[] = {
      {"index past the list", "x", 3, true, "Invalid profile selection for camera KV-0821", 1},
      {"negative index", "x", -1, true, "Invalid profile selection for camera KV-0821", 1},
      {"no stored set", "x", 0, false, "Invalid profile selection for camera KV-0821", 1},
      {"missing index", "x", std::nullopt, true, "Profile name and index are required for profile configuration", 0},
      {"missing name", std::nullopt, 1, true, "Profile name and index are required for profile configuration", 0},
      {"valid selection", "night", 1, true, "success", 1},
  };
  for (const auto& c : cases) {
    // The fakes collect calls for the whole test, so both lists are emptied before each row.
    // Without this the counts would add up from row to row.
    profiles->deviceNames.clear();
    apply->applied.clear();
    // An empty optional means that nothing is stored for the device, which the use case reports as
    // an invalid selection.
    profiles->profiles = c.withStore ? std::optional(kvtest::twoProfiles("KV-0821")) : std::nullopt;
    const auto result = configure(camera, CameraConfigType::profile, c.profileName, c.profileIndex);
    EXPECT_EQ(messageOf(result), c.expected) << c.name;
    EXPECT_EQ(static_cast<int>(profiles->deviceNames.size()), c.storeReads) << c.name;
    EXPECT_EQ(apply->applied.size(), c.expected == "success" ? 1u : 0u) << c.name;
  }
  // Recordings are cleared at the top of the loop and not at its end, so these two checks see what
  // the last row left behind. The valid row therefore has to stay last in the table.
  EXPECT_EQ(apply->applied, std::vector<std::string>{"/dev/video0 night"}) << "chosen by index";
  // The lookup key is the device name given to gridCamera, not its /dev path.
  EXPECT_EQ(profiles->deviceNames, std::vector<std::string>{"KV-0821"});
}

TEST_F(SlotUseCasesTest, OspAndDefaultConfigurations) {
  const auto camera = gridCamera("/dev/video0");
  // Precondition for the check below: the flag starts as disabled, so an enabledAndSave seen by
  // the fake must have been set by the use case.
  ASSERT_EQ(camera.ospProfileFlag(), kv::KyOspProfileFlag::disabled);
  auto result = configure(camera, CameraConfigType::ospProfile);
  ASSERT_TRUE(result.isRight());
  ASSERT_EQ(osp->cameras.size(), 1u);
  EXPECT_EQ(osp->cameras[0].ospProfileFlag(), kv::KyOspProfileFlag::enabledAndSave);
  EXPECT_EQ(osp->cameras[0].devicePath(), "/dev/video0");

  // A failure returned by the activation comes back unchanged, with no prefix added.
  osp->fail = kv::ProfileFailure("No stored profile");
  EXPECT_EQ(configure(camera, CameraConfigType::ospProfile).leftValue(), kv::ProfileFailure("No stored profile"));
  // The fail value from the step above is still set, and the expected text shows that the
  // exception is what gets reported. Unlike a returned failure, it is wrapped in "Failed to apply
  // OSP profile: ".
  osp->raise = true;
  EXPECT_EQ(messageOf(configure(camera, CameraConfigType::ospProfile)),
            "Failed to apply OSP profile: Exception: sensor gone");

  const auto model = kvtest::gridCameraModel("/dev/video1", 5);
  // The default configuration hands the same camera back. The two emptiness checks below cover the
  // whole test, so they also show that the OSP calls above read no profile and applied none.
  result = configure(model, CameraConfigType::defaultConfig);
  ASSERT_TRUE(result.isRight());
  EXPECT_EQ(result.rightValue(), model);
  EXPECT_TRUE(profiles->deviceNames.empty());
  EXPECT_TRUE(apply->applied.empty());
}

TEST_F(SlotUseCasesTest, SlotRecordKeepsResultsAndErrors) {
  // Replaces the assignment step with a scripted one. The base class gets a null firmware source,
  // which is never reached because call() is overridden.
  struct FailingAssign : kv::AssignCameraToSlotUseCase {
    FailingAssign() : AssignCameraToSlotUseCase(nullptr) {}
    int mode = 0;  // 0 succeed, 1 fail, 2 raise
    // The loading set is empty again once an assignment is over, so its content can be observed
    // only from inside the call.
    std::vector<std::set<int>> loadingSeen;
    // Not owned. The notifier needs this object in its constructor, so the link back is set
    // afterwards, and it must be set before the first assignment because call() dereferences it.
    kv::SimulationCameraNotifier* holder = nullptr;
    QCoro::Task<kv::Result<kv::CameraAssignmentResult>> call(kv::CameraEntity camera, CameraConfigType type,
                                                             std::optional<std::string>, std::optional<int>) override {
      // Recorded before the mode is looked at, so failing and raising calls leave a snapshot too.
      loadingSeen.push_back(holder->state().loadingSlots);
      // The function is a coroutine, so the exception is kept in the task and surfaces where the
      // notifier awaits it.
      if (mode == 2) throw kv::Exception("boom");
      if (mode == 1) co_return kv::failure<kv::CameraAssignmentResult>(kv::SimulationFailure("busy"));
      co_return kv::success(kv::CameraAssignmentResult{camera, std::nullopt, type, std::nullopt, std::nullopt});
    }
  };
  auto assign = std::make_shared<FailingAssign>();
  kv::SimulationCameraNotifier holder(assign, configureUseCase);
  assign->holder = &holder;
  const auto camera = gridCamera("/dev/video0");

  assign->mode = 1;
  // A failed assignment returns nothing, stores the error under its slot and leaves no record.
  // Slot 2 was loading during the call and is free again afterwards.
  EXPECT_FALSE(kvtest::run(holder.assignCameraToSlot(camera, CameraConfigType::defaultConfig, {}, {}, 2)));
  EXPECT_EQ(holder.state().errors.at(2), "Failed to assign camera: busy");
  EXPECT_TRUE(holder.state().assignments.empty());
  EXPECT_TRUE(holder.state().loadingSlots.empty());
  EXPECT_EQ(assign->loadingSeen.back(), std::set<int>{2});
  EXPECT_TRUE(holder.state().errors.count(2));

  assign->mode = 2;
  // The same slot fails a second time, and the new text replaces the earlier one.
  EXPECT_FALSE(kvtest::run(holder.assignCameraToSlot(camera, CameraConfigType::defaultConfig, {}, {}, 2)));
  EXPECT_EQ(holder.state().errors.at(2), "Unexpected error during camera assignment: Exception: boom");

  assign->mode = 0;
  auto result = kvtest::run(holder.assignCameraToSlot(camera, CameraConfigType::ospProfile, {}, {}, 2));
  ASSERT_TRUE(result);
  EXPECT_FALSE(holder.state().errors.count(2)) << "a new assignment clears the old error";
  EXPECT_EQ(holder.state().assignments.at(2), *result);
  EXPECT_TRUE(log.contains("SimulationCameraNotifier: Successfully assigned camera /dev/video0 to slot 2"));

  int changes = 0;
  // Connected after the assignments, so the counter sees just the changes from here on.
  QObject::connect(&holder, &kv::NotifierBase::changed, [&] { ++changes; });
  const auto before = holder.state();
  holder.removeCameraFromSlot(5);
  EXPECT_EQ(changes, 1) << "a removal without record still replaces the state";
  EXPECT_EQ(holder.state(), before);
  // This is the second change signal. The count of 2 checked after the failed configuration
  // depends on it.
  holder.removeCameraFromSlot(2);
  EXPECT_TRUE(holder.state().assignments.empty());

  // The notifier holds the fixture's real configuration use case, so a fault set on the OSP fake
  // travels through both layers.
  osp->fail = kv::ProfileFailure("No stored profile");
  EXPECT_FALSE(kvtest::run(holder.applyConfigurationAfterStreaming(camera, CameraConfigType::ospProfile, {}, {})));
  EXPECT_EQ(changes, 2) << "a failed configuration writes nothing";
  EXPECT_TRUE(log.contains("SimulationCameraNotifier: Failed to apply configuration: No stored profile"));
  // The OSP fault is still in place, so this success also shows that the default configuration
  // does not depend on OSP activation.
  auto configured =
      kvtest::run(holder.applyConfigurationAfterStreaming(camera, CameraConfigType::defaultConfig, {}, {}));
  EXPECT_EQ(configured, camera);
}

}  // namespace
