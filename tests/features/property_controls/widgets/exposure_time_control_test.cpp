/*
 * Drives the exposure time control with clicks, key presses and held buttons, and checks what
 * arrives on a fake SDK channel as setISPImageProcessing calls. The fixture answers value and
 * range reads from its own fields, so a test prepares `value` or `range` before it builds a
 * control. Time is moved by hand: the control gets a timer factory, the fixture keeps the state of
 * the timers it hands out, and fire() runs a tick. Where a test builds several controls in a row,
 * it waits for the property's provider to disappear in between, so that the next control loads
 * anew instead of seeing old state.
 */
#include "features/property_controls/presentation/widgets/exposure_time_control.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "features/property_controls/presentation/providers/time_unit_provider.h"
#include "features/property_controls/property_test_fixture.h"
#include "presentation/widgets/common/snackbar_service.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

// Expected at argument index 1 of an exposure time write; writes() checks it for the calls it
// collects.
constexpr int kTimeId = 6;

// A timer that ticks only when the test fires it.
class ManualTimer : public PeriodicTimer {
 public:
  // Lives outside the timer because the control owns the timer object. The fixture holds the same
  // state, so it can inspect and fire the timer, and can still read the state after the timer is
  // destroyed.
  struct Shared {
    bool active = false;
    int intervalMs = 0;
    std::function<void()> tick;
  };
  explicit ManualTimer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  // Clears the flag so that fire() passes over the state of a destroyed timer, whose tick may
  // refer to a control that is gone.
  ~ManualTimer() override { shared_->active = false; }
  // Replaces flag, interval and tick together, so a restarted timer keeps nothing of its earlier
  // run.
  void start(int intervalMs, std::function<void()> tick) override { *shared_ = {true, intervalMs, std::move(tick)}; }
  void stop() override { shared_->active = false; }
  bool isActive() const override { return shared_->active; }

 private:
  std::shared_ptr<Shared> shared_;
};

// Exposure time 1500 µs on 0..33000; the long press is 500 and the repeat 150 (never waited for).
class ExposureTimeControlTest : public kvtest::PropertyFixture {
 protected:
  void SetUp() override {
    PropertyFixture::SetUp();
    ProviderContainer::setRoot(container.get());
    // Both handlers read the fixture's fields when they are called, so changing `value` or `range`
    // later affects the next read without registering again. Writes do not change `value`.
    sdk->on("getISPImageProcessing", FakeChannelHandler::computed([this](const json&) {
              return json{{"value", value}, {"flag", 0}};
            }));
    sdk->on("getISPImageProcessingRange", FakeChannelHandler::computed([this](const json&) { return range; }));
  }
  void TearDown() override {
    // The window goes first, while the container is still the root, and takes its child widgets
    // with it. The pump gives pending work a turn before the root is cleared.
    delete window;
    kvtest::pump(1);
    ProviderContainer::setRoot(nullptr);
    PropertyFixture::TearDown();
  }
  // Builds a control and returns it once the plus button is enabled, the sign that loading has
  // ended. That also happens after a failed range read. The checks are EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  ExposureTimeControl* shown(TimeUnit unit = TimeUnit::microseconds) {
    container->read(timeUnitProvider)->setUnit(unit);
    auto* control = new ExposureTimeControl(camera, window, {500, 150}, [this]() {
      timers.push_back(std::make_shared<ManualTimer::Shared>());
      return std::make_unique<ManualTimer>(timers.back());
    });
    window->resize(500, 80);
    control->show();
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(kvtest::waitUntil([&] { return control->plusButton()->isEnabled(); }));
    return control;
  }
  // Fires the running timer started with `intervalMs`; false when none runs.
  bool fire(int intervalMs) {
    for (auto& timer : timers) {
      if (timer->active && timer->intervalMs == intervalMs) {
        // Copied before the call, because a tick that restarts its own timer would replace the
        // stored function while it is running.
        auto tick = timer->tick;
        tick();
        return true;
      }
    }
    return false;
  }
  std::vector<int> writes() const {
    std::vector<int> out;
    for (const auto& call : sdk->callsOf("setISPImageProcessing")) {
      EXPECT_EQ(call.arguments.at(1), kTimeId);
      out.push_back(call.arguments.at(2).get<int>());
    }
    return out;
  }
  // Gives an empty string when no message is shown, so a test can compare against that to prove
  // silence.
  QString snackbar() const {
    const auto message = SnackbarService::hostFor(window)->shownMessage();
    return message ? message->message : QString();
  }
  // Clears the field before typing, so the text replaces the current value, then presses Return,
  // which is the key that applies it.
  static void submit(QLineEdit* field, const QString& text) {
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }
  static void tap(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

  CameraEntity camera = kvtest::propertyCamera("/dev/video0");
  int value = 1500;
  json range = json{{"min", 0}, {"max", 33000}, {"step", 1}, {"default", 10000}};
  std::vector<std::shared_ptr<ManualTimer::Shared>> timers;
  QWidget* window = new QWidget();
};

TEST_F(ExposureTimeControlTest, SubmittedTextIsReadInTheShownUnit) {
  struct Case {
    TimeUnit unit;
    int min;
    const char* typed;
    // Expected write in microseconds, whatever the unit shown. Without one the text is refused and
    // `message` is expected.
    std::optional<int> written;
    const char* message;
  };
  // 2.0004 ms is 2000.4 µs and is written as 2000; 0.0005 ms is 0.5 µs and is written as 1, with
  // the spaces around it ignored. 1e12 does parse as a number, so it gets the range message even
  // though it would not fit in a 32-bit int.
  const std::vector<Case> cases = {
      {TimeUnit::milliseconds, 0, "2.0004", 2000, ""},
      {TimeUnit::milliseconds, 0, " 0.0005 ", 1, ""},
      {TimeUnit::microseconds, 0, "2400", 2400, ""},
      {TimeUnit::microseconds, 10, "40000", std::nullopt, "Value must be between 10 and 33000 µs"},
      {TimeUnit::milliseconds, 10, "40", std::nullopt, "Value must be between 0.010 and 33.000 ms"},
      {TimeUnit::microseconds, 0, "1e12", std::nullopt, "Value must be between 0 and 33000 µs"},
      {TimeUnit::microseconds, 0, "abc", std::nullopt, "Invalid number format"},
      {TimeUnit::milliseconds, 0, "nan", std::nullopt, "Invalid number format"},
      {TimeUnit::microseconds, 0, "inf", std::nullopt, "Invalid number format"},
      {TimeUnit::microseconds, 0, "1,5", std::nullopt, "Invalid number format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    range["min"] = c.min;
    sdk->clearCalls();
    // This scheduler drops its callback, so no delayed action can remove the message before it is
    // checked.
    SnackbarService::hostFor(window)->queue().setScheduler([](int, std::function<void()>) {});
    ExposureTimeControl* control = shown(c.unit);
    const QString shownText = c.unit == TimeUnit::milliseconds ? "1.500" : "1500";
    EXPECT_EQ(control->textField()->text(), shownText);
    submit(control->textField(), c.typed);
    if (c.written) {
      ASSERT_TRUE(kvtest::waitUntil([&] { return writes() == std::vector<int>{*c.written}; }));
      EXPECT_EQ(snackbar(), QString());
    } else {
      EXPECT_EQ(snackbar(), QString::fromUtf8(c.message));
      EXPECT_EQ(control->textField()->text(), shownText) << "the current value comes back";
      // Gives an unwanted write time to show up before the list is checked for being empty.
      kvtest::pump(20);
      EXPECT_TRUE(writes().empty());
    }
    // The control, the snackbar host and the subscriptions all go before the wait, so neither an
    // old message nor a cached property reaches the next case.
    delete control;
    delete SnackbarService::hostFor(window);
    subscriptions.clear();
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return !container->exists(propertyProvider(ispKey(camera, IspPropertyType::exposureTime))); }));
  }
}

TEST_F(ExposureTimeControlTest, OnlyEnterAppliesTheText) {
  ExposureTimeControl* control = shown();
  // A second field in the same window, so that clicking it takes the focus away from the control.
  auto* other = new QLineEdit(window);
  other->show();
  QTest::mouseClick(control->textField(), Qt::LeftButton);
  control->textField()->selectAll();
  QTest::keyClicks(control->textField(), "2000");
  EXPECT_TRUE(control->isEditing());
  QTest::mouseClick(other, Qt::LeftButton);
  kvtest::pump(20);
  EXPECT_TRUE(writes().empty());
  EXPECT_FALSE(control->isEditing());
  EXPECT_EQ(control->textField()->text(), "1500");
}

TEST_F(ExposureTimeControlTest, TapsStepOneUnitWithinTheRange) {
  struct Case {
    TimeUnit unit;
    int value;
    bool plus;
    std::vector<int> written;
  };
  // One step is one shown unit: 1000 µs for milliseconds, so 1500 becomes 2500, and 1 µs for
  // microseconds, so 1500 becomes 1499. From 32500 a full step would give 33500, which is cut to
  // 33000.
  const std::vector<Case> cases = {
      {TimeUnit::milliseconds, 1500, true, {2500}},   {TimeUnit::microseconds, 1500, false, {1499}},
      {TimeUnit::milliseconds, 32500, true, {33000}},  // a step past the limit writes the limit
      {TimeUnit::microseconds, 0, false, {}},          // at the limit nothing
      {TimeUnit::microseconds, 33000, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + (c.plus ? " plus" : " minus"));
    value = c.value;
    sdk->clearCalls();
    ExposureTimeControl* control = shown(c.unit);
    tap(c.plus ? control->plusButton() : control->minusButton());
    // The result is ignored on purpose: if no write comes, the comparison below fails and shows
    // the difference.
    if (!c.written.empty()) kvtest::waitUntil([&] { return !writes().empty(); });
    kvtest::pump(20);  // and nothing more
    EXPECT_EQ(writes(), c.written);
    EXPECT_FALSE(control->isHolding()) << "a tap never holds";
    delete control;
    subscriptions.clear();
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return !container->exists(propertyProvider(ispKey(camera, IspPropertyType::exposureTime))); }));
  }
}

TEST_F(ExposureTimeControlTest, WithoutARangeOrWhileLoadingTheButtonsWriteNothing) {
  sdk->on("getISPImageProcessingRange", FakeChannelHandler::error("1", "no range"));
  SnackbarService::hostFor(window)->queue().setScheduler([](int, std::function<void()>) {});
  ExposureTimeControl* control = shown();
  tap(control->plusButton());
  EXPECT_EQ(snackbar(), "Property not available");
  EXPECT_EQ(SnackbarService::hostFor(window)->shownMessage()->behavior, SnackBarBehavior::floating);
  submit(control->textField(), "20");
  kvtest::pump(20);
  EXPECT_TRUE(writes().empty());
  delete control;
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return !container->exists(propertyProvider(ispKey(camera, IspPropertyType::exposureTime))); }));

  // A read that gets no answer holds the next control in its loading state.
  sdk->on("getISPImageProcessing", FakeChannelHandler::never());
  // Built directly, because shown() waits for an enabled plus button and that does not happen
  // while loading.
  control = new ExposureTimeControl(camera, window);
  control->show();
  EXPECT_TRUE(control->isLoadingShown());
  EXPECT_FALSE(control->textField()->isVisible());
  EXPECT_FALSE(control->plusButton()->isEnabled());
  tap(control->plusButton());
  tap(control->minusButton());
  kvtest::pump(20);
  EXPECT_TRUE(writes().empty());
}

// The first tick at 500 writes 1501 and the two at 150 write 1502 and 1503. The fake still answers
// 1500, so the hold has to count from its own running value.
TEST_F(ExposureTimeControlTest, AHoldRepeatsFromItsRunningValueUntilRelease) {
  ExposureTimeControl* control = shown();
  QTest::mousePress(control->plusButton(), Qt::LeftButton);
  EXPECT_TRUE(writes().empty()) << "nothing before the press counts as a hold";
  ASSERT_TRUE(fire(500));
  ASSERT_TRUE(fire(150));
  // A unit change mid-hold keeps the hold's step.
  container->read(timeUnitProvider)->setUnit(TimeUnit::milliseconds);
  ASSERT_TRUE(fire(150));
  ASSERT_TRUE(kvtest::waitUntil([&] { return writes() == std::vector<int>{1501, 1502, 1503}; }));
  QTest::mouseRelease(control->plusButton(), Qt::LeftButton);
  EXPECT_FALSE(fire(150));
  kvtest::pump(20);
  EXPECT_EQ(writes(), (std::vector<int>{1501, 1502, 1503})) << "no tap step at release";
  EXPECT_EQ(control->textField()->text(), "1.503");
}

TEST_F(ExposureTimeControlTest, AHoldStopsAtTheLimitAndWhenTheViewGoes) {
  // Two steps below the maximum: the tick at 500 writes 32999, the one at 150 writes 33000 and
  // ends the hold with the button still down.
  value = 32998;
  ExposureTimeControl* control = shown();
  QTest::mousePress(control->plusButton(), Qt::LeftButton);
  ASSERT_TRUE(fire(500));
  ASSERT_TRUE(fire(150));
  EXPECT_FALSE(control->isHolding()) << "the hold stopped at the maximum";
  EXPECT_FALSE(fire(150));
  ASSERT_TRUE(kvtest::waitUntil([&] { return writes() == std::vector<int>{32999, 33000}; }));
  QTest::mouseRelease(control->plusButton(), Qt::LeftButton);

  sdk->clearCalls();
  QTest::mousePress(control->minusButton(), Qt::LeftButton);
  ASSERT_TRUE(fire(500));
  EXPECT_TRUE(control->isHolding());
  control->hide();
  EXPECT_FALSE(control->isHolding());
  EXPECT_FALSE(fire(150));
  kvtest::waitUntil([&] { return !writes().empty(); });
  kvtest::pump(20);  // and nothing more
  // The hold went down from 33000, the last value written. Starting from the 32998 that the fake
  // still reports would have given 32997.
  EXPECT_EQ(writes(), std::vector<int>{32999});
}

TEST_F(ExposureTimeControlTest, AReReadKeepsTheTextBeingTyped) {
  ExposureTimeControl* control = shown();
  QTest::mouseClick(control->textField(), Qt::LeftButton);
  control->textField()->selectAll();
  QTest::keyClicks(control->textField(), "2100");
  // Changes what the camera reports while text is being typed; the refresh below brings 1700 in,
  // and the typed 2100 must survive it and be written.
  value = 1700;
  auto holder = container->read(propertyProvider(ispKey(camera, IspPropertyType::exposureTime)));
  kvtest::run(holder->refreshPropertyOnly());
  EXPECT_TRUE(control->textField()->hasFocus());
  EXPECT_EQ(control->textField()->text(), "2100");
  QTest::keyClick(control->textField(), Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil([&] { return writes() == std::vector<int>{2100}; }));
}

}  // namespace
}  // namespace kv
