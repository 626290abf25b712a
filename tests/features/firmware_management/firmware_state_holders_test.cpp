/*
 * Covers the state holders between the firmware use cases and the views: the notifier that runs an
 * update, the one that holds the current camera's firmware versions, and the provider families
 * that load releases by key. Scripted use cases and repositories replace devices and servers, and
 * record what was asked of them. The tests then compare the published states and the number of
 * calls, since a repeated fetch or an event after the end matters as much as the final value.
 * Where a run has to be seen in progress, a completer holds the scripted update until the test
 * lets it go on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/platform/service_locator.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/firmware_management/domain/repositories/firmware_repository.h"
#include "features/firmware_management/domain/usecases/get_firmware_for_module_usecase.h"
#include "features/firmware_management/domain/usecases/get_firmware_info_usecase.h"
#include "features/firmware_management/presentation/providers/firmware_catalogue_providers.h"
#include "features/firmware_management/presentation/providers/firmware_info_provider.h"
#include "features/firmware_management/presentation/providers/firmware_update_provider.h"
#include "features/firmware_management/presentation/providers/get_firmware_info_usecase_provider.h"
#include "support/event_loop.h"
#include "support/scripted_uvc_update.h"
#include "support/selected_camera_stub.h"

namespace kv {
namespace {

using Event = FirmwareUpdateProgressEntity;
using kvtest::ScriptedUvcUpdate;

// ---- the update notifier ----

class ScriptedSensorUpdate : public SensorFirmwareUpdateUseCase {
 public:
  // The base class gets null dependencies, which is fine as long as the overridden call() uses
  // none of them.
  ScriptedSensorUpdate() : SensorFirmwareUpdateUseCase(nullptr, nullptr, nullptr, nullptr) {}
  QCoro::Task<> call(SensorFirmwareUpdateParams params, FirmwareUpdateSink sink) override {
    // Reports two flag writes before success. The order matters to the tests: the last one,
    // disabled, is what the selected camera must end up with.
    params.onOspProfileFlagSet(params.camera.copyWith({.ospProfileFlag = KyOspProfileFlag::enabledAndSave}));
    params.onOspProfileFlagSet(params.camera.copyWith({.ospProfileFlag = KyOspProfileFlag::disabled}));
    sink(Event{.state = FirmwareUpdateState::success, .progress = 100, .headerText = "Congrats!"});
    co_return;
  }
};

Event updating(int percent) {
  return Event::updating("Updating UVC Firmware", percent, true, FirmwareUpdateStep::updatingUvcFirmware);
}
// Equal in value to the success event of the scripted sensor update, so one expectation serves
// both kinds of run.
Event succeeded() { return Event{.state = FirmwareUpdateState::success, .progress = 100, .headerText = "Congrats!"}; }

// Records what leaves the notifier by its three ways out: published states, stream flag syncs and
// profile flag writes.
class FirmwareUpdateNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    notifier = std::make_shared<FirmwareUpdateNotifier>(
        uvc, std::make_shared<ScriptedSensorUpdate>(),
        FirmwareUpdateNotifier::Hooks{
            .syncStreamFlag = [this](const std::string& path) { synced.push_back(path); },
            .onOspProfileFlagSet = [this](const CameraEntity& camera) { flags.push_back(camera.ospProfileFlag()); }});
    // Attached after construction, so the initial value is not among the published events.
    notifier->listen([this](const Event&, const Event& next) { published.push_back(next); });
  }
  UvcFirmwareUpdateParams params() const {
    return {.camera = kvtest::selectedCamera("/dev/video0"), .firmwareType = FirmwareType::uvcWrc};
  }

  // Shared with the notifier, so a test can change the script between runs.
  std::shared_ptr<ScriptedUvcUpdate> uvc = std::make_shared<ScriptedUvcUpdate>();
  std::shared_ptr<FirmwareUpdateNotifier> notifier;
  std::vector<Event> published;
  std::vector<std::string> synced;
  std::vector<KyOspProfileFlag> flags;
};

TEST_F(FirmwareUpdateNotifierTest, PublishesEveryEventInOrderUntilTheFirstSuccessOrError) {
  EXPECT_EQ(notifier->state(), FirmwareUpdateNotifier::initialValue());
  EXPECT_EQ(notifier->state().headerText, "Are you sure?");
  // The repeated updating(0) shows that equal events are not merged. The two events after the
  // success must not be published, least of all the late error, which would replace a finished
  // result.
  uvc->script = {updating(0), updating(0), updating(40), succeeded(), updating(50), Event::error("late")};
  kvtest::run(notifier->startUvcUpdate(params()));
  EXPECT_EQ(published, (std::vector<Event>{updating(0), updating(0), updating(40), succeeded()}));
  // Four events were published but the script counts 3 as sent, so it did not get past the one
  // that ended the run.
  EXPECT_EQ(uvc->sent, 3) << "the run stops at the event that ended it";
  // The stream flag is brought in line with each event and once more at the end.
  EXPECT_EQ(synced, std::vector<std::string>(5, "/dev/video0"));

  // A first event that is an error ends the run at once; "Try Again" starts from there.
  published.clear();
  // The progress event after the error is there to show that an error stops a run just as a
  // success does.
  uvc->script = {Event::error("Failed to get camera handle"), updating(10)};
  kvtest::run(notifier->startUvcUpdate(params()));
  EXPECT_EQ(published, std::vector<Event>{Event::error("Failed to get camera handle")});
  notifier->reset();
  EXPECT_EQ(notifier->state(), FirmwareUpdateNotifier::initialValue());
}

TEST_F(FirmwareUpdateNotifierTest, ARunWithoutAnEndOrWithAnExceptionEndsInTheUnexpectedErrorValue) {
  // The script finishes without success or error. The notifier has to supply an ending itself, or
  // the state would stay at 10 percent.
  uvc->script = {updating(10)};
  kvtest::run(notifier->startUvcUpdate(params()));
  EXPECT_EQ(notifier->state(), FirmwareUpdateNotifier::unexpectedError("update ended without a result"));
  EXPECT_EQ(notifier->state().errorMessage, "Unexpected error: update ended without a result");
  EXPECT_EQ(notifier->state().headerText, "Error");
  EXPECT_EQ(notifier->state().subheaderText, "Update Failed");

  // An exception from the use case becomes an error state instead of reaching the caller, and the
  // running mark is cleared so that another attempt can start.
  uvc->throws = true;
  kvtest::run(notifier->startUvcUpdate(params()));
  EXPECT_EQ(notifier->state().errorMessage, "Unexpected error: Exception: boom");
  EXPECT_FALSE(notifier->isRunning());
}

TEST_F(FirmwareUpdateNotifierTest, ASecondStartDuringARunIsIgnored) {
  uvc->script = {updating(0), succeeded()};
  // Holds the scripted update open until complete() is called, which gives the test a run that is
  // reliably in progress.
  uvc->release = Completer<void>();
  auto first = notifier->startUvcUpdate(params());
  EXPECT_TRUE(notifier->isRunning());
  // Returns without waiting for the first run. If it waited, the test would hang here, because the
  // release comes later.
  kvtest::run(notifier->startUvcUpdate(params()));
  EXPECT_EQ(uvc->runs, 1);
  // Has to come before the first run is awaited, since that run cannot finish while it is held.
  uvc->release->complete();
  kvtest::run(std::move(first));
  EXPECT_EQ(uvc->runs, 1);
  EXPECT_EQ(notifier->state(), succeeded());
  EXPECT_FALSE(notifier->isRunning());

  // Once ended, a new run starts.
  uvc->release.reset();
  kvtest::run(notifier->startUvcUpdate(params()));
  EXPECT_EQ(uvc->runs, 2);
}

TEST_F(FirmwareUpdateNotifierTest, ASensorRunPassesEachWrittenProfileFlagOn) {
  kvtest::run(notifier->startSensorUpdate({.camera = kvtest::selectedCamera("/dev/video0")}));
  // Both writes arrive, in order, including the intermediate one; the notifier does not reduce
  // them to the final flag.
  EXPECT_EQ(flags, (std::vector<KyOspProfileFlag>{KyOspProfileFlag::enabledAndSave, KyOspProfileFlag::disabled}));
  EXPECT_EQ(notifier->state(), succeeded());
}

TEST(FirmwareUpdateProvidersTest, TheDialogMayCloseExceptWhileUpdatingAndTheMainCameraFollowsTheWrittenFlag) {
  ProviderContainer container;
  kvtest::SelectedCameraStub selection(container);
  auto uvc = std::make_shared<ScriptedUvcUpdate>();
  // Both overrides come before the first read of firmwareUpdateProvider, because the notifier
  // receives its use cases when it is constructed.
  container.overrideProvider(uvcFirmwareUpdateUseCaseProvider,
                             [uvc](Ref&) -> std::shared_ptr<UvcFirmwareUpdateUseCase> { return uvc; });
  container.overrideProvider(
      sensorFirmwareUpdateUseCaseProvider,
      [](Ref&) -> std::shared_ptr<SensorFirmwareUpdateUseCase> { return std::make_shared<ScriptedSensorUpdate>(); });
  auto notifier = container.read(firmwareUpdateProvider);
  EXPECT_TRUE(container.read(canDismissFirmwareUpdateDialogProvider));
  uvc->script = {updating(0), Event::error("x")};
  uvc->release = Completer<void>();
  auto running = notifier->startUvcUpdate({.camera = kvtest::selectedCamera("/dev/video0")});
  // The run is still held, so closing the dialog is refused. Once the scripted error has ended it,
  // closing is allowed again.
  EXPECT_FALSE(container.read(canDismissFirmwareUpdateDialogProvider));
  uvc->release->complete();
  kvtest::run(std::move(running));
  EXPECT_TRUE(container.read(canDismissFirmwareUpdateDialogProvider));
  EXPECT_FALSE(container.read(uvcRescueModeProvider)->state());

  // Starts with a flag that differs from both values the scripted update writes, so finding
  // disabled afterwards proves that the written flag reached the selected camera.
  const CameraEntity main =
      kvtest::selectedCamera("/dev/video0").copyWith({.ospProfileFlag = KyOspProfileFlag::enabled});
  selection.select(main);
  // Starts directly after a run that ended in an error, without a reset() in between.
  kvtest::run(notifier->startSensorUpdate({.camera = main}));
  ASSERT_TRUE(selection.camera());
  EXPECT_EQ(selection.camera()->ospProfileFlag(), KyOspProfileFlag::disabled);
}

// ---- the firmware versions ----

class CountingFirmwareInfo : public GetFirmwareInfoUseCase {
 public:
  CountingFirmwareInfo() : GetFirmwareInfoUseCase(nullptr) {}
  QCoro::Task<Result<FirmwareInfoEntity>> call(CameraEntity camera) override {
    // Recorded before the failure switch is looked at, so a failed fetch counts as well.
    fetched.push_back(camera.devicePath());
    if (fails) co_return failure<FirmwareInfoEntity>(CameraFailure("no versions"));
    co_return success(FirmwareInfoEntity{.uvcFirmwareVersion = "24.03.11", .sensorFirmwareVersion = "1.6.2"});
  }
  std::vector<std::string> fetched;
  bool fails = false;
};

// Opens the protected way of setting the connection state, so a test can publish values without a
// connected device.
class ScriptedConnection : public EnhancedCameraConnectionNotifier {
 public:
  using EnhancedCameraConnectionNotifier::EnhancedCameraConnectionNotifier;
  void publish(CameraConnectionValue value) { forceState(std::move(value)); }
  void select(std::optional<CameraEntity> camera) {
    publish(CameraConnectionValue::data(EnhancedCameraConnectionState{.selectedCamera = std::move(camera)}));
  }
};

TEST(FirmwareInfoNotifierTest, FollowsTheMainCameraByDevicePathAndFetchesOnRequest) {
  ProviderContainer container;
  auto versions = std::make_shared<CountingFirmwareInfo>();
  container.overrideProvider(getFirmwareInfoUseCaseProvider,
                             [versions](Ref&) -> std::shared_ptr<GetFirmwareInfoUseCase> { return versions; });
  container.overrideProvider(
      cameraConnectionProvider, [](Ref& ref) -> std::shared_ptr<EnhancedCameraConnectionNotifier> {
        return std::make_shared<ScriptedConnection>(EnhancedCameraConnectionNotifier::Dependencies{}, ref.container());
      });
  // The cast is valid because the override above creates exactly this type for the provider.
  auto connection = std::static_pointer_cast<ScriptedConnection>(container.read(cameraConnectionProvider));
  const CameraEntity camera = kvtest::selectedCamera("/dev/video0");
  // Selected before the notifier exists, to show that a camera already present at creation does
  // not start a fetch; the explicit refresh below does.
  connection->select(camera);
  auto notifier = container.read(firmwareInfoProvider);
  EXPECT_EQ(notifier->state(), FirmwareInfoValue::data(std::nullopt)) << "the state at creation fetches nothing";

  kvtest::run(notifier->refreshFirmwareInfo());
  EXPECT_EQ(versions->fetched, std::vector<std::string>{"/dev/video0"});
  ASSERT_TRUE(container.read(currentFirmwareInfoProvider));
  EXPECT_EQ(container.read(currentFirmwareInfoProvider)->sensorFirmwareVersion, "1.6.2");

  // Same device path, different profile flag: the notifier compares paths, so this must not fetch.
  // The next line changes the path and must.
  connection->select(camera.copyWith({.ospProfileFlag = KyOspProfileFlag::enabled}));
  connection->select(kvtest::selectedCamera("/dev/video2"));
  // Lets the fetch started by the camera change finish before its result is checked.
  kvtest::pump(0);
  EXPECT_EQ(versions->fetched, (std::vector<std::string>{"/dev/video0", "/dev/video2"}))
      << "a new record of the same camera fetches nothing";

  // Loading, an error and no camera each clear the versions.
  struct Case {
    const char* label;
    CameraConnectionValue value;
  };
  const std::vector<Case> cases = {{"loading", CameraConnectionValue::loading()},
                                   {"error", CameraConnectionValue::error("gone")},
                                   {"no camera", CameraConnectionValue::data(EnhancedCameraConnectionState{})}};
  for (const auto& c : cases) {
    // The round before cleared the camera, so selecting it counts as a change and fetches again
    // although the path is the same.
    connection->select(camera);
    kvtest::pump(0);
    // Versions must be present first, or the check that they were cleared would pass without
    // showing anything.
    ASSERT_TRUE(notifier->state().hasData() && notifier->state().value()) << c.label;
    connection->publish(c.value);
    // No pump in between: the versions must be gone as soon as the connection value changes, so a
    // view does not show those of a lost camera.
    EXPECT_EQ(notifier->state(), FirmwareInfoValue::data(std::nullopt)) << c.label;
    EXPECT_EQ(container.read(currentFirmwareInfoProvider), std::nullopt) << c.label;
  }
  // The last case left no camera selected, so the refresh below has nothing to ask for and the
  // count must not move.
  const auto fetches = versions->fetched.size();
  kvtest::run(notifier->refreshFirmwareInfo());
  EXPECT_EQ(versions->fetched.size(), fetches) << "no selected camera, no fetch";

  // A failed fetch shows as an error with the failure's own text, while
  // currentFirmwareInfoProvider gives no value, so its readers need no error handling.
  versions->fails = true;
  connection->select(camera);
  kvtest::pump(0);
  EXPECT_TRUE(notifier->state().hasError());
  EXPECT_EQ(notifier->state().errorText(), "no versions");
  EXPECT_EQ(container.read(currentFirmwareInfoProvider), std::nullopt);
}

// ---- the release families ----

class CountingCatalogue : public FirmwareRepository {
 public:
  QCoro::Task<Result<std::vector<FirmwareItemEntity>>> getFirmwareForModule(std::string module, FirmwareType,
                                                                            bool includeBeta) override {
    // Noted before the outcome is chosen, with " beta" added to tell the two kinds of lookup
    // apart. The module names "missing" and "empty" select a failure and an empty result; other
    // names give one release.
    lookups.push_back(module + (includeBeta ? " beta" : ""));
    if (module == "missing") co_return failure<std::vector<FirmwareItemEntity>>(ServerFailure("No firmware found"));
    if (module == "empty") co_return success(std::vector<FirmwareItemEntity>{});
    co_return success(std::vector<FirmwareItemEntity>{{"1.7.0", "u", "d", {}, std::nullopt, includeBeta}});
  }
  std::vector<std::string> lookups;
};

TEST(FirmwareCatalogueProvidersTest, EachKeyIsLookedUpOnceUntilInvalidatedAndFailuresReachTheReaders) {
  auto catalogue = std::make_shared<CountingCatalogue>();
  // The service locator is global, so registrations left by other tests are removed first, and
  // this test's own at the end.
  sl.reset();
  sl.registerLazySingleton<GetFirmwareForModuleUseCase>(
      [catalogue] { return std::make_shared<GetFirmwareForModuleUseCase>(catalogue); });
  ProviderContainer container;
  const FirmwareLoadParams key{FirmwareType::sensor, "KV0821", false};
  // Differs from the key above in the beta flag alone, which must be enough to make it a separate
  // family member with its own lookup.
  const FirmwareLoadParams betaKey{FirmwareType::sensor, "KV0821", true};

  auto items = container.read(firmwareItemsProvider(key));
  // Both states are accepted, because the scripted lookup may already have finished by the time
  // the provider has been read.
  EXPECT_TRUE(items->state().isLoading() || items->state().hasData());
  EXPECT_EQ(kvtest::run(items->future()).size(), 1u);
  EXPECT_EQ(kvtest::run(container.read(firmwareItemsProvider(key))->future()).front().version, "1.7.0");
  EXPECT_TRUE(kvtest::run(container.read(firmwareItemsProvider(betaKey))->future()).front().isBeta);
  kvtest::pump(0);  // unwatched members are kept
  // Three reads led to two lookups: the second read of the plain key was answered from the kept
  // member.
  EXPECT_EQ(catalogue->lookups, (std::vector<std::string>{"KV0821", "KV0821 beta"}));
  // Discards the member for this key, so the next read asks the repository again and brings the
  // count to 3.
  container.invalidate(firmwareItemsProvider(key));
  kvtest::run(container.read(firmwareItemsProvider(key))->future());
  EXPECT_EQ(catalogue->lookups.size(), 3u);

  struct Case {
    std::string module;
    FirmwareAvailability availability;
    std::optional<std::string> itemsError;
  };
  // "empty" and "missing" are both unavailable, yet their items differ: the first is a valid empty
  // list, the second an error. The availability provider thus turns a failed lookup into a value
  // instead of raising it.
  const std::vector<Case> cases = {{"KV0821", FirmwareAvailability::available, std::nullopt},
                                   {"empty", FirmwareAvailability::unavailable, std::nullopt},
                                   {"missing", FirmwareAvailability::unavailable, "No firmware found"}};
  for (const auto& c : cases) {
    const FirmwareLoadParams k{FirmwareType::uvcWrc, c.module, false};
    EXPECT_EQ(kvtest::run(container.read(firmwareAvailabilityProvider(k))->future()), c.availability) << c.module;
    auto list = container.read(firmwareItemsProvider(k));
    std::string raised;
    // Awaiting the items raises the failure as an Exception with the same message. The state must
    // report the error too, for readers that look at it instead of awaiting.
    try {
      kvtest::run(list->future());
    } catch (const Exception& e) {
      raised = e.message();
    }
    EXPECT_EQ(raised, c.itemsError.value_or("")) << c.module;
    EXPECT_EQ(list->state().hasError(), c.itemsError.has_value()) << c.module;
  }
  EXPECT_EQ(toString(FirmwareAvailability::unavailable), "FirmwareAvailability.unavailable");
  sl.reset();
}

}  // namespace
}  // namespace kv
