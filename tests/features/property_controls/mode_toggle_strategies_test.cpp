/*
 * Checks how mode toggles turn holder state into a button config and a chosen index into SDK
 * calls. A strategy builds a model for a camera, the model's config() carries the labels,
 * selection and onToggle, and onToggle starts writes that finish later, so the tests wait for the
 * expected number of recorded calls before comparing them. Holders are loaded and the record is
 * cleared before a toggle, which leaves the toggle's own calls. Switching exposure to Manual takes
 * the longest path: read the live values, write them, write the mode, re-read the dependent
 * properties.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <iterator>

#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "features/property_controls/presentation/strategies/mode_toggle_strategies.h"
#include "property_test_fixture.h"
#include "support/log_capture.h"

namespace {

using kv::IspPropertyType;
using kv::json;
using kv::ModeToggleButtonConfig;
using kv::UvcPropertyType;
using kvtest::FakeChannelHandler;
using kvtest::propertyCamera;

// The handles the toggles see: those of the fixture, or none once told to forget them.
class ToggleHandles : public kvtest::FakePropertyHandles {
 public:
  // Affects lookups through the handle service. Property writes still go out while this gives
  // nothing, as the failed preservation test relies on.
  std::optional<kv::KyCameraHandle> getCameraHandle(const std::string& path) override {
    if (forgotten) return std::nullopt;
    return FakePropertyHandles::getCameraHandle(path);
  }
  // May be flipped in the middle of a test: the provider hands out this same object, so the next
  // lookup sees the change.
  bool forgotten = false;
};

// Adds to the property fixture a handle service the tests can switch off, and helpers that turn
// configs and recorded calls into short comparable values.
class ModeToggleStrategiesTest : public kvtest::PropertyFixture {
 protected:
  // The override needs the base set-up done first and must be in place before a strategy looks up
  // the service.
  void SetUp() override {
    PropertyFixture::SetUp();
    container->overrideProvider(kv::cameraHandleServiceProvider,
                                [this](kv::Ref&) -> std::shared_ptr<kv::CameraHandleService> { return toggleHandles; });
  }

  // Builds a new model on each call, so the result reflects the holders at that moment; call it
  // again after a toggle to see the new selection. A missing model is recorded as a failure and
  // gives an empty config, because a fatal assertion can't be used in a function that returns a
  // value.
  ModeToggleButtonConfig configOf(const kv::ModeToggleStrategy& strategy, const kv::CameraEntity& camera) {
    auto model = strategy.model(*container, camera);
    EXPECT_TRUE(model.has_value());
    return model ? model->config() : ModeToggleButtonConfig{};
  }
  // The value a holder of `key` reads first.
  void answerRead(const std::string& method, int id, int value, int flag = 0) {
    // Other ids get 40 with flag 0, so that holders of unrelated properties can still finish
    // loading.
    sdk->on(method, FakeChannelHandler::computed([id, value, flag](const json& args) {
              const int asked = args.at(1).get<int>();
              if (asked == id) return json{{"value", value}, {"flag", flag}};
              return json{{"value", 40}, {"flag", 0}};
            }));
  }
  // "set 6 16666", "get 7": the property calls of one kind, in the order they went out.
  std::vector<std::string> ispCalls() const {
    // Writes and reads share one list so that their relative order can be checked. Range reads and
    // the live exposure and gain reads are left out, which keeps the call counts the tests wait
    // for independent of them.
    std::vector<std::string> out;
    for (const auto& call : sdk->calls()) {
      if (call.method == "setISPImageProcessing") {
        out.push_back("set " + std::to_string(call.arguments.at(1).get<int>()) + " " +
                      std::to_string(call.arguments.at(2).get<int>()));
      } else if (call.method == "getISPImageProcessing") {
        out.push_back("get " + std::to_string(call.arguments.at(1).get<int>()));
      }
    }
    return out;
  }
  // No selection stays distinct from a wrong one: an index outside the labels makes `at` throw,
  // and a negative index does too, since the cast turns it into a huge number.
  static std::optional<QString> selectedLabel(const ModeToggleButtonConfig& config) {
    if (!config.selectedIndex) return std::nullopt;
    return config.labels.at(static_cast<size_t>(*config.selectedIndex));
  }
  // Covers ids 5 to 9: mode 5, time 6, minimum time 7, maximum time 8 and gain 9. These are the
  // properties an exposure toggle writes or re-reads.
  void loadExposureHolders(const kv::CameraEntity& camera) {
    for (auto type : {IspPropertyType::exposureMode, IspPropertyType::exposureTime, IspPropertyType::exposureMinTime,
                      IspPropertyType::exposureMaxTime, IspPropertyType::exposureGain}) {
      loaded(kv::ispKey(camera, type));
    }
  }

  std::shared_ptr<ToggleHandles> toggleHandles = std::make_shared<ToggleHandles>();
};

TEST_F(ModeToggleStrategiesTest, AToggleOffersNoChoiceWhileItsHolderLoadsOrHasNoProperty) {
  const auto camera = propertyCamera("/dev/video0", kv::ControlMode::uvc);
  const kv::UvcModeToggleStrategy strategy(UvcPropertyType::whiteBalance);
  // The read stays open, which holds the holder in its loading state; hence `watched` below, which
  // does not wait for a value.
  sdk->on("getUVCImageProcessing", FakeChannelHandler::never());
  watched(kv::uvcKey(camera, UvcPropertyType::whiteBalance));
  ModeToggleButtonConfig loading = configOf(strategy, camera);
  EXPECT_EQ(loading.labels, (std::vector<QString>{"Auto", "Manual"}));
  EXPECT_TRUE(loading.isLoading);
  EXPECT_FALSE(loading.isEnabled);
  EXPECT_EQ(loading.selectedIndex, std::nullopt);
  EXPECT_FALSE(loading.onToggle);

  // A camera without a handle: the load fails, nothing is loading and still nothing to choose.
  const auto unknown = propertyCamera("/dev/video9", kv::ControlMode::uvc);
  auto holder = watched(kv::uvcKey(unknown, UvcPropertyType::whiteBalance));
  // The failure arrives asynchronously; a config taken earlier could still show loading.
  ASSERT_TRUE(kvtest::waitUntil([&] { return holder->state().failure.has_value(); }));
  ModeToggleButtonConfig failed = configOf(strategy, unknown);
  EXPECT_FALSE(failed.isLoading);
  EXPECT_FALSE(failed.isEnabled);
  EXPECT_EQ(failed.selectedIndex, std::nullopt);
  EXPECT_FALSE(failed.onToggle);
}

// A UVC mode travels as the flag of an ordinary property write, next to the unchanged value. A
// group toggle sends one such write for each of its properties.
TEST_F(ModeToggleStrategiesTest, UvcTogglesWriteTheModeOfTheirPropertiesBackToBack) {
  struct Case {
    const char* name;
    std::shared_ptr<kv::ModeToggleStrategy> strategy;
    std::vector<int> writtenIds;
  };
  // The exposure group spans two properties, exposure and gain, so one toggle must give two writes
  // in the order 14, 9.
  const std::vector<Case> cases = {
      {"white balance", std::make_shared<kv::UvcModeToggleStrategy>(UvcPropertyType::whiteBalance), {7}},
      {"exposure group", std::make_shared<kv::UvcGroupModeToggleStrategy>(kv::UvcPropertyGroup::exposure), {14, 9}},
  };
  const auto camera = propertyCamera("/dev/video0", kv::ControlMode::uvc);
  for (auto type : {UvcPropertyType::whiteBalance, UvcPropertyType::exposure, UvcPropertyType::gain}) {
    loaded(kv::uvcKey(camera, type));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModeToggleButtonConfig config = configOf(*c.strategy, camera);
    EXPECT_TRUE(config.isEnabled);
    EXPECT_EQ(selectedLabel(config), "Manual") << "flag 0 reads as manual";
    sdk->clearCalls();
    // An empty index is called first, while the record is clear, so that a write caused by it
    // would show before the real choice is made.
    config.onToggle(std::nullopt);
    EXPECT_EQ(sdk->countOf("setUVCImageProcessing"), 0) << "a report without an index does nothing";
    config.onToggle(0);
    ASSERT_TRUE(kvtest::waitUntil([&] { return sdk->callsOf("setUVCImageProcessing").size() == c.writtenIds.size(); }));
    std::vector<int> ids;
    for (const auto& call : sdk->callsOf("setUVCImageProcessing")) {
      // The arguments after the first are id, value and flag: white balance goes out as 7, 40, 1.
      ids.push_back(call.arguments.at(1).get<int>());
      EXPECT_EQ(call.arguments.at(2), 40) << "the value stays";
      EXPECT_EQ(call.arguments.at(3), 1) << "flag 1: auto";
    }
    EXPECT_EQ(ids, c.writtenIds);
    // The earlier config keeps the selection it was built with, so a new one is needed to see the
    // change.
    EXPECT_EQ(selectedLabel(configOf(*c.strategy, camera)), "Auto");
  }
}

TEST_F(ModeToggleStrategiesTest, IspTogglesShowTheCameraValueUnknownValuesAsManual) {
  struct Case {
    IspPropertyType type;
    int value;
    const char* shown;
  };
  // White balance knows 1 and 0, exposure knows 1, 2 and 0. The values 7 and 9 belong to neither
  // and must still select a label rather than leave the toggle without one.
  const std::vector<Case> cases = {
      {IspPropertyType::whiteBalanceMode, 1, "Auto"},   {IspPropertyType::whiteBalanceMode, 0, "Manual"},
      {IspPropertyType::whiteBalanceMode, 7, "Manual"}, {IspPropertyType::exposureMode, 1, "Auto"},
      {IspPropertyType::exposureMode, 2, "AGC"},        {IspPropertyType::exposureMode, 0, "Manual"},
      {IspPropertyType::exposureMode, 9, "Manual"},
  };
  const auto camera = propertyCamera("/dev/video0");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kv::toString(c.type)) + " = " + std::to_string(c.value));
    // Each case loads a holder afresh.
    subscriptions.clear();
    // A holder goes away some time after its last subscription. Loading before that could return
    // the old holder with the previous value: the second case would still show Auto from the
    // first.
    ASSERT_TRUE(
        kvtest::waitUntil([&] { return !container->exists(kv::propertyProvider(kv::ispKey(camera, c.type))); }));
    // Must precede the load, because the holder takes its value from the first read.
    answerRead("getISPImageProcessing", kv::value(c.type), c.value);
    loaded(kv::ispKey(camera, c.type));
    std::unique_ptr<kv::ModeToggleStrategy> strategy;
    if (c.type == IspPropertyType::whiteBalanceMode) {
      strategy = std::make_unique<kv::IspWhiteBalanceModeToggleStrategy>();
    } else {
      strategy = std::make_unique<kv::IspExposureModeToggleStrategy>();
    }
    const ModeToggleButtonConfig config = configOf(*strategy, camera);
    EXPECT_EQ(selectedLabel(config), c.shown);
    // White balance has two choices; exposure has a third, AGC.
    EXPECT_EQ(config.labels.size(), c.type == IspPropertyType::whiteBalanceMode ? 2u : 3u);
  }
}

// An index is a position in the labels, not a camera value: index 0 is Auto, and Auto is written
// to property 3 as 1. The temperature, property 4, is then read again, so its holder follows the
// new mode.
TEST_F(ModeToggleStrategiesTest, IspWhiteBalanceChoiceWritesItsValueThenReReadsTheTemperature) {
  const auto camera = propertyCamera("/dev/video0");
  loaded(kv::ispKey(camera, IspPropertyType::whiteBalanceMode));
  loaded(kv::ispKey(camera, IspPropertyType::whiteBalanceTemperature));
  const kv::IspWhiteBalanceModeToggleStrategy strategy;
  sdk->clearCalls();
  configOf(strategy, camera).onToggle(0);
  ASSERT_TRUE(kvtest::waitUntil([&] { return ispCalls().size() == 2; }));
  EXPECT_EQ(ispCalls(), (std::vector<std::string>{"set 3 1", "get 4"}));
}

// The live gain is limited to 1 through 64 before it is written: 80 becomes 64, 0 becomes 1 and 30
// stays. The exposure time passes through as 16666.
TEST_F(ModeToggleStrategiesTest, ManualExposureKeepsTheAutomaticValuesWithTheGainClamped) {
  struct Case {
    int reportedGain;
    int writtenGain;
  };
  const auto camera = propertyCamera("/dev/video0");
  loadExposureHolders(camera);
  sdk->on("getCurrentExposure", FakeChannelHandler::value(16666));
  const kv::IspExposureModeToggleStrategy strategy;
  // After the first case the camera is already in Manual, yet choosing it again runs the full
  // sequence, so each case sees all seven calls.
  for (const Case& c : {Case{80, 64}, Case{0, 1}, Case{30, 30}}) {
    SCOPED_TRACE(c.reportedGain);
    sdk->on("getCurrentGain", FakeChannelHandler::value(c.reportedGain));
    sdk->clearCalls();
    kvtest::LogCapture log;
    configOf(strategy, camera).onToggle(2);
    // Three writes and four re-reads.
    ASSERT_TRUE(kvtest::waitUntil([&] { return ispCalls().size() == 7; }));
    // Time and gain go out before the mode, so Manual begins with the values the automatic mode
    // had reached. The re-reads come last and therefore show the state after the switch.
    EXPECT_EQ(ispCalls(), (std::vector<std::string>{"set 6 16666", "set 9 " + std::to_string(c.writtenGain), "set 5 0",
                                                    "get 6", "get 7", "get 8", "get 9"}));
    // The log gives the gain as reported, before it is limited: 80 is logged where 64 is written.
    EXPECT_EQ(log.messages("IspExposureModeToggleStrategy"),
              (std::vector<std::string>{"Current values - Exposure: 16666, Gain: " + std::to_string(c.reportedGain),
                                        "Preserved exposure and gain values for manual mode",
                                        "Exposure mode toggled to KyAeModeStatus.manualExp"}));
  }
}

// Index 1 is AGC, which the camera knows as 2. An automatic mode has nothing to preserve, so the
// sequence shrinks to one write and four re-reads.
TEST_F(ModeToggleStrategiesTest, AutomaticModesWriteAtOnceWithoutReadingTheLiveValues) {
  const auto camera = propertyCamera("/dev/video0");
  loadExposureHolders(camera);
  const kv::IspExposureModeToggleStrategy strategy;
  sdk->clearCalls();
  kvtest::LogCapture log;
  configOf(strategy, camera).onToggle(1);
  ASSERT_TRUE(kvtest::waitUntil([&] { return ispCalls().size() == 5; }));
  EXPECT_EQ(ispCalls(), (std::vector<std::string>{"set 5 2", "get 6", "get 7", "get 8", "get 9"}));
  // Counts can't be negative, so a sum of zero proves that neither live read was sent.
  EXPECT_EQ(sdk->countOf("getCurrentExposure") + sdk->countOf("getCurrentGain"), 0);
  EXPECT_TRUE(log.contains("Exposure mode toggled to KyAeModeStatus.autoGain"));
}

// Keeping the live values is a best effort. Whether the handle is missing or a read does not
// answer, the mode the user chose must still reach the camera.
TEST_F(ModeToggleStrategiesTest, AFailedPreservationNeverStopsTheModeChange) {
  const auto camera = propertyCamera("/dev/video0");
  loadExposureHolders(camera);
  const kv::IspExposureModeToggleStrategy strategy;

  // No handle for the preservation: the error line, then the mode write.
  toggleHandles->forgotten = true;
  {
    // The inner scope ends this log capture before the second half starts its own.
    sdk->clearCalls();
    kvtest::LogCapture log;
    configOf(strategy, camera).onToggle(2);
    // One mode write and four re-reads; a preserved time or gain would have come first and made
    // seven.
    ASSERT_TRUE(kvtest::waitUntil([&] { return ispCalls().size() == 5; }));
    EXPECT_EQ(ispCalls().front(), "set 5 0");
    EXPECT_EQ(log.messages("ModeToggleStrategy"),
              std::vector<std::string>{"Cannot preserve exposure/gain: Camera handle not available"});
    EXPECT_EQ(sdk->countOf("getCurrentExposure"), 0);
  }

  // A read that never answers: the write follows once the read's 500 ms bound has passed.
  toggleHandles->forgotten = false;
  sdk->on("getCurrentExposure", FakeChannelHandler::never());
  // The gain does answer, which shows that one missing value is enough to drop both: 8 is not
  // written either.
  sdk->on("getCurrentGain", FakeChannelHandler::value(8));
  sdk->clearCalls();
  kvtest::LogCapture log;
  QElapsedTimer clock;
  clock.start();
  configOf(strategy, camera).onToggle(2);
  // Waits for the first call alone, with a long limit because the write is held back by the
  // unanswered read.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !ispCalls().empty(); }, 10000));
  // Shows that the write waited for the bound. The 50 ms of slack allows for a timer that fires
  // slightly early.
  EXPECT_GE(clock.elapsed(), 450);
  EXPECT_EQ(ispCalls().front(), "set 5 0") << "nothing preserved";
  EXPECT_EQ(log.messages("IspExposureModeToggleStrategy"),
            (std::vector<std::string>{"Failed to get current exposure/gain values",
                                      "Exposure error: Camera disconnected - timeout",
                                      "Exposure mode toggled to KyAeModeStatus.manualExp"}));
}

// The gain slider is not shown in Auto: the switch to Manual meets a gain holder still loading.
TEST_F(ModeToggleStrategiesTest, AGainHolderStillLoadingTakesThePreservedGainAndReReadsItsMode) {
  // A small camera model shared by the read and write handlers, so that later reads reflect
  // earlier writes. It starts in automatic exposure with gain 100.
  struct Camera {
    int exposureMode = 1;
    int gain = 100;
  };
  // Each handler keeps its own shared reference, so the state lives as long as either of them
  // stays installed in the fake SDK.
  auto held = std::make_shared<Camera>();
  // Stores the mode and the gain, ignores other ids and reports success with 0 for all of them.
  sdk->on("setISPImageProcessing", FakeChannelHandler::computed([held](const json& args) {
            const int id = args.at(1).get<int>();
            if (id == kv::value(IspPropertyType::exposureMode)) held->exposureMode = args.at(2).get<int>();
            if (id == kv::value(IspPropertyType::exposureGain)) held->gain = args.at(2).get<int>();
            return json(0);
          }));
  sdk->on("getISPImageProcessing", FakeChannelHandler::computed([held](const json& args) {
            const int id = args.at(1).get<int>();
            if (id == kv::value(IspPropertyType::exposureMode)) return json{{"value", held->exposureMode}, {"flag", 0}};
            // The gain follows the automatic modes.
            if (id == kv::value(IspPropertyType::exposureGain)) {
              // The flag depends on the mode at the time of the read: 1 in an automatic mode, 0 in
              // Manual. A gain read before the mode write thus gives a different flag from one
              // after it, which exposes a stale result.
              return json{{"value", held->gain}, {"flag", held->exposureMode == 0 ? 0 : 1}};
            }
            return json{{"value", 40}, {"flag", 0}};
          }));
  sdk->on("getCurrentExposure", FakeChannelHandler::value(16666));
  sdk->on("getCurrentGain", FakeChannelHandler::value(100));
  const auto camera = propertyCamera("/dev/video0");
  // The gain is left out on purpose; its holder must not be loaded before the toggle.
  for (auto type : {IspPropertyType::exposureMode, IspPropertyType::exposureTime, IspPropertyType::exposureMinTime,
                    IspPropertyType::exposureMaxTime}) {
    loaded(kv::ispKey(camera, type));
  }
  const kv::IspExposureModeToggleStrategy strategy;
  ModeToggleButtonConfig config = configOf(strategy, camera);
  ASSERT_EQ(selectedLabel(config), "Auto");
  // The gain's range answers late, so its first load is still running when the values are preserved.
  sdk->on("getISPImageProcessingRange",
          FakeChannelHandler::value(json{{"min", 1}, {"max", 128}, {"step", 1}, {"default", 8}}, 300));
  sdk->clearCalls();
  // The toggle runs before the gain is watched, so the preserved value meets a holder whose load
  // waits for the delayed range.
  config.onToggle(2);
  auto gain = watched(kv::ispKey(camera, IspPropertyType::exposureGain));
  // Settled: the load has its range, the last re-read has answered.
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        // The count is a minimum, because the gain holder's own load may add a read of id 9 to the
        // toggle's seven calls.
        const auto calls = ispCalls();
        return calls.size() >= 7 && calls.back() == "get 9" && gain->state().range && !gain->state().isLoading;
      },
      10000));
  // A copy of the settled sequence. Since the load's extra read can fall at different places, the
  // writes and the final re-reads are checked apart instead of as one list.
  const std::vector<std::string> calls = ispCalls();
  std::vector<std::string> writes;
  // "set" entries start with s and "get" entries with g, so the first letter is enough to pick out
  // the writes.
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(writes),
               [](const std::string& c) { return c[0] == 's'; });
  // The live gain of 100 is written as 64 although the range answer allows 128.
  EXPECT_EQ(writes, (std::vector<std::string>{"set 6 16666", "set 9 64", "set 5 0"}));
  // Stepping back four entries relies on the wait above, which guaranteed at least seven.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
            (std::vector<std::string>{"get 6", "get 7", "get 8", "get 9"}))
      << "the re-reads follow the mode write";
  // Lets pending updates reach the holder before its final state is examined.
  kvtest::pump(20);
  ASSERT_TRUE(gain->state().property.has_value());
  // Comparing the text form checks value and mode together: 64 from the preserved gain, manual
  // from the flag read once the mode had become 0.
  EXPECT_EQ(gain->state().property->toString(),
            kv::IspPropertyEntity(IspPropertyType::exposureGain, 64, kv::PropertyMode::manual).toString())
      << "the mode read after the mode write";
  EXPECT_TRUE(gain->state().isEnabled());
}

// Two strategies that don't depend on holders: one gives a greyed-out toggle that still shows its
// labels, the other gives no model, so there is no toggle to show.
TEST_F(ModeToggleStrategiesTest, FixedStrategiesReadNothing) {
  const auto camera = propertyCamera("/dev/fake", kv::ControlMode::uvc);
  sdk->clearCalls();
  const kv::DisabledModeToggleStrategy disabled({"Auto", "Manual"});
  auto model = disabled.model(*container, camera);
  ASSERT_TRUE(model.has_value());
  // With no keys to watch, using the model creates no holder and so starts no load.
  EXPECT_TRUE(model->watchedKeys.empty());
  const ModeToggleButtonConfig config = model->config();
  EXPECT_EQ(config.labels, (std::vector<QString>{"Auto", "Manual"}));
  EXPECT_FALSE(config.isEnabled);
  EXPECT_FALSE(config.isLoading);
  EXPECT_EQ(config.selectedIndex, std::nullopt);
  EXPECT_FALSE(config.onToggle);
  EXPECT_FALSE(kv::NoModeToggleStrategy().model(*container, camera).has_value());
  // Calls may be sent from the event loop, so it runs briefly before the record is checked to be
  // empty.
  kvtest::pump(20);
  EXPECT_TRUE(sdk->calls().empty());
}

}  // namespace
