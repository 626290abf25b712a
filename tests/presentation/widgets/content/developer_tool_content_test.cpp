// The developer tool's panel over the simulated camera SDK: typing, Run, Clear, the results box
// and Copy, driven with real clicks and keys.
#include "presentation/widgets/content/developer_tool_content.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include "core/app_services/kovira_sdk_service.h"
#include "presentation/controllers/i2c_test_support.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"
#include "support/sim_control.h"

namespace kv {
namespace {

// Every character takes the same width, as the reader sees it (some monospaced fonts, such as Noto
// Sans Mono, are not flagged as fixed pitch).
bool drawsMonospaced(const QFont& font) {
  // Measures narrow, wide and punctuation characters against the advance of '0'; the first that
  // differs settles it.
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QLatin1Char('0'));
  for (QChar c : QStringLiteral("iW.,x-M1|")) {
    if (metrics.horizontalAdvance(c) != width) return false;
  }
  // A font that reports no width at all would pass the loop, so zero is ruled out here.
  return width > 0;
}

// Compared with the label as a whole, so a change of wording in the panel needs the same change
// here. Neighbouring literals are joined without a break, and line breaks come from the \n alone.
const char* const kUsage =
    "I2C Command Usage:\n\nGenI2CRead: GR, (slvaddr), (reglen), (regaddr), (datalen)\n  Example: GR, 0x48, 1, 0x00, "
    "2\n\nGenI2CWrite: GW, (slvaddr), (reglen), (regaddr), (datalen), (data)\n  Example: GW, 0x48, 1, 0x00, 2, 0x10, "
    "0x20\n\nSensorRegisterRead: SR, (sid), (addr)\n  Example: SR, 1, 0x1000\n\nSensorRegisterWrite: SW, (sid), "
    "(addr), (data)\n  Example: SW, 1, 0x1000, 0x1234\n\nAP1302I2CRead: AR, (regaddr)\n  Example: AR, "
    "0x1000\n\nAP1302I2CWrite: AW, (regaddr), (data)\n  Example: AW, 0x1000, 0x1234\n\nMulti-line Commands:\n- Each "
    "line = one command\n- Commands execute from top to bottom\n- Empty lines are ignored\n- Example:\n  SR, 0x3100, "
    "2\n  SW, 0x3100, 0x1234\n  AR, 0x1000\n";
const char* const kHint =
    "Enter I2C commands (one per line):\n\nSR, 0x3100, 2\nSW, 0x3100, 0x1234\nAR, 0x1000\n\nEach line = one command, "
    "executed from top to bottom";

// Puts the panel over a camera opened on the simulated SDK. A command goes from the input through
// Run to the controller, which works asynchronously and holds the outcome, so a test clicks Run,
// waits with finished() and then reads the blocks and labels of the panel.
class DeveloperToolContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The simulation is one shared instance, so it is reset before the test and again in TearDown,
    // to keep late answers and logged calls from reaching the next test.
    kvtest::SimControl::instance().reset();
    scope.handles->handle = openCamera("/dev/video0");
    ASSERT_TRUE(scope.handles->handle.has_value());
    window.resize(520, 1000);
    panel = new DeveloperToolContent(&window);
    panel->setGeometry(0, 0, 490, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override {
    // Deleted while the window and the providers still exist. A deleted child leaves its parent,
    // so the window does not delete it again.
    delete panel;
    kvtest::SimControl::instance().reset();
  }

  // Finds the camera by its path, which a discovered entry carries in parentheses. They are part
  // of the search, so that "/dev/video1" does not match "/dev/video10". The result is empty when
  // the path is not listed or when the device cannot be initialized or opened.
  static std::optional<KyCameraHandle> openCamera(const std::string& path) {
    auto devices = kvtest::run(KoviraSDKService::discoverCameraDevices());
    // A failed discovery gives an empty list, so the loop does not run. The const reference keeps
    // the temporary from value_or alive until the function ends.
    const auto& list = devices.data().value_or(std::vector<std::string>{});
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].find("(" + path + ")") == std::string::npos) continue;
      auto handle = kvtest::run(KoviraSDKService::initializeCameraDevice(static_cast<int>(i)));
      // Opening needs the handle from the initialization, and || skips the opening when there is
      // none.
      if (!handle.isSuccess() || !kvtest::run(KoviraSDKService::openCamera(*handle.data())).isSuccess()) break;
      return handle.data();
    }
    return std::nullopt;
  }

  std::shared_ptr<I2CController> controller() { return root.container().read(i2cControllerProvider); }
  // Sends each line break as a press of Return. A leading break gives an empty first part, so
  // "\nAR, 1" presses Return first and continues below the text already there.
  void type(const QString& lines) {
    const QStringList parts = lines.split('\n');
    for (qsizetype i = 0; i < parts.size(); ++i) {
      if (i > 0) QTest::keyClick(panel->input(), Qt::Key_Return);
      QTest::keyClicks(panel->input(), parts[i]);
    }
  }
  void clickRun() { QTest::mouseClick(panel->runButton(), Qt::LeftButton); }
  // False when the run has not ended within 15 seconds. It is also true when no run was started,
  // so it says something only after clickRun().
  bool finished() {
    return kvtest::waitUntil([&] { return !controller()->state().isExecuting; }, 15000);
  }
  // Asks for visibility relative to the panel, so the state of the window around it does not
  // matter.
  bool shows(QWidget* widget) const { return widget->isVisibleTo(panel); }

  kvtest::RootScope root;
  // Built from root's container, so it has to be declared after root.
  kvtest::I2CToolScope scope{root.container()};
  QWidget window;
  DeveloperToolContent* panel = nullptr;
};

TEST_F(DeveloperToolContentTest, ShowsTheUsageTheHintAndAnEmptyResultsBox) {
  EXPECT_EQ(panel->usageTitle()->text(), "I2C Command Usage");
  EXPECT_EQ(panel->usageLabel()->text(), kUsage);
  EXPECT_TRUE(drawsMonospaced(panel->usageLabel()->font()));
  EXPECT_EQ(panel->input()->placeholderText(), kHint);
  EXPECT_TRUE(drawsMonospaced(panel->input()->font()));

  EXPECT_EQ(panel->runButton()->config().text, "Run");
  EXPECT_EQ(panel->runButton()->config().leadingIcon, FontIcon::playArrow);
  EXPECT_EQ(panel->clearButton()->config().text, "Clear");
  EXPECT_FALSE(shows(panel->copyButton())) << "no Copy without a result or an error";
  EXPECT_FALSE(shows(panel->clearResultsButton()));
  EXPECT_EQ(panel->resultsBox()->height(), 300);
  EXPECT_FALSE(shows(panel->errorBlock()));
  EXPECT_FALSE(shows(panel->successBlock()));
  ASSERT_TRUE(shows(panel->placeholder()));
  EXPECT_EQ(panel->placeholder()->height(), 200);
  QStringList texts;
  for (auto* label : panel->placeholder()->findChildren<QLabel*>()) texts << label->text();
  EXPECT_EQ(texts, (QStringList{"No commands executed yet", "Enter an I2C command above and click Run"}));
}

TEST_F(DeveloperToolContentTest, TheInputShowsThreeToFiveLinesAndEnterBreaksTheLine) {
  // The hint has seven lines, more than the input grows to, so the empty input stands at its
  // maximum of five.
  EXPECT_EQ(panel->visibleInputLines(), 5) << "room for the hint";
  const int fiveLines = panel->input()->height();
  type("AR, 0x1000");
  // One typed line replaces the hint, and the height stops at three lines instead of shrinking to
  // one.
  EXPECT_EQ(panel->visibleInputLines(), 3);
  EXPECT_LT(panel->input()->height(), fiveLines);
  type("\nAR, 1\nAR, 2\nAR, 3\nAR, 4\nAR, 5");
  EXPECT_EQ(panel->input()->toPlainText(), "AR, 0x1000\nAR, 1\nAR, 2\nAR, 3\nAR, 4\nAR, 5");
  // Six lines are in the input now, but its height stays at the maximum of five.
  EXPECT_EQ(panel->visibleInputLines(), 5);
  EXPECT_EQ(panel->input()->height(), fiveLines);
  EXPECT_FALSE(controller()->state().isExecuting) << "Enter does not run";
}

TEST_F(DeveloperToolContentTest, RunIsDisabledWhileTheCameraAnswersLate) {
  // Holds the camera's answer back, so the panel can be examined during the run and the second
  // click falls into it.
  kvtest::SimControl::instance().answerLate("ap1302I2CRead", 1000, 1);
  type("AR, 0");
  clickRun();

  // Read straight after the click without a wait: the button has to change within the click itself
  // to stop a quick second one.
  EXPECT_EQ(panel->runButton()->config().text, "Executing...");
  EXPECT_FALSE(panel->runButton()->config().leadingIcon.has_value());
  EXPECT_FALSE(panel->runButton()->isButtonEnabled());
  clickRun();  // ignored while running

  ASSERT_TRUE(finished());
  // A single logged call shows that the second click neither started a run at once nor queued one
  // for later.
  EXPECT_EQ(kvtest::SimControl::instance().callsOf("ap1302I2CRead").size(), 1u);
  EXPECT_EQ(panel->runButton()->config().text, "Run");
  EXPECT_EQ(panel->runButton()->config().leadingIcon, FontIcon::playArrow);
  EXPECT_TRUE(panel->runButton()->isButtonEnabled());
  EXPECT_EQ(panel->input()->toPlainText(), "AR, 0") << "the typed text stays";
  ASSERT_TRUE(shows(panel->successBlock()));
  EXPECT_EQ(panel->successLabel()->text(), "Success");
  EXPECT_EQ(panel->resultLabel()->text(), "AR, 0 -> TRUE, 0x0265;");
  EXPECT_TRUE(panel->resultLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(drawsMonospaced(panel->resultLabel()->font()));
  EXPECT_FALSE(shows(panel->placeholder()));
  EXPECT_TRUE(shows(panel->copyButton()));
}

TEST_F(DeveloperToolContentTest, SuccessHeadsTheLinesEvenWhenEveryLineFailed) {
  type("SW, 0x3100, 0x1234");
  clickRun();
  ASSERT_TRUE(finished());
  EXPECT_TRUE(shows(panel->successBlock()));
  EXPECT_EQ(panel->successLabel()->text(), "Success");
  // The heading speaks for the run as a whole and each line for its own command, so a refused
  // write reads FALSE under Success and does not bring up the error block.
  EXPECT_EQ(panel->resultLabel()->text(), "SW, 0x3100, 0x1234 -> FALSE;");
}

TEST_F(DeveloperToolContentTest, BlankInputDoesNothing) {
  type("   \n  ");
  // SetUp has used the simulated SDK too, so the log is compared with its size just before the
  // click and not with zero.
  const size_t calls = kvtest::SimControl::instance().callLog().size();
  clickRun();
  // Equal to a default state: the click started no run and left no error either.
  EXPECT_EQ(controller()->state(), I2CControllerState{});
  EXPECT_EQ(kvtest::SimControl::instance().callLog().size(), calls);
}

TEST_F(DeveloperToolContentTest, ClearEmptiesTheInputClearResultsTheResults) {
  type("AR, 0");
  clickRun();
  ASSERT_TRUE(finished());

  QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
  EXPECT_EQ(panel->input()->toPlainText(), "");
  EXPECT_TRUE(shows(panel->successBlock())) << "Clear leaves the results";

  // Typed after Clear, so that there is text which Clear Results could wrongly remove.
  type("AR, 2");
  QTest::mouseClick(panel->clearResultsButton(), Qt::LeftButton);
  EXPECT_EQ(panel->input()->toPlainText(), "AR, 2") << "Clear Results leaves the input";
  EXPECT_FALSE(shows(panel->successBlock()));
  EXPECT_TRUE(shows(panel->placeholder()));
  EXPECT_FALSE(shows(panel->copyButton()));
  EXPECT_FALSE(shows(panel->clearResultsButton()));
}

TEST_F(DeveloperToolContentTest, InANarrowColumnTheResultButtonsKeepTheirLabels) {
  type("AR, 0");
  clickRun();
  ASSERT_TRUE(finished());
  panel->setGeometry(0, 0, 360, 1000);
  // The buttons move when the layout reacts to the narrower panel (490 down to 360), so the test
  // waits until the right one ends inside it before reading the labels.
  ASSERT_TRUE(kvtest::waitUntil([&] { return panel->clearResultsButton()->geometry().right() < 360; }, 5000));
  EXPECT_EQ(panel->copyButton()->displayedText(), "Copy");
  EXPECT_EQ(panel->clearResultsButton()->displayedText(), "Clear Results");
}

TEST_F(DeveloperToolContentTest, CopyPutsTheResultOrTheErrorOnTheClipboard) {
  type("AR, 0\nAR, 2");
  clickRun();
  ASSERT_TRUE(finished());
  QTest::mouseClick(panel->copyButton(), Qt::LeftButton);
  // Two commands give two lines in the order of the input, joined by a line break.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "AR, 0 -> TRUE, 0x0265;\nAR, 2 -> TRUE, 0x0102;");
  const auto message = SnackbarService::hostFor(panel)->shownMessage();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->message, "Results copied to clipboard");
  EXPECT_EQ(message->background, argb(colors::kSuccessGreen));

  // The input still holds both commands, so the next click has something to run. Without a camera
  // the run ends in an error as a whole, and the earlier results are no longer shown.
  scope.setMainCamera(std::nullopt);
  clickRun();
  ASSERT_TRUE(finished());
  ASSERT_TRUE(shows(panel->errorBlock()));
  EXPECT_EQ(panel->errorLabel()->text(), "No camera selected. Please select a camera first.");
  EXPECT_FALSE(shows(panel->successBlock()));
  EXPECT_TRUE(shows(panel->placeholder())) << "under the error block";
  QTest::mouseClick(panel->copyButton(), Qt::LeftButton);
  // The copied text begins with "Error: ", which the label itself does not show.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Error: No camera selected. Please select a camera first.");
}

TEST_F(DeveloperToolContentTest, TheResultOutlivesThePanel) {
  type("AR, 0");
  clickRun();
  ASSERT_TRUE(finished());
  // The outcome belongs to the controller in the root scope, so a second panel can show it. The
  // pointer is set again at once, and TearDown then deletes the new panel.
  delete panel;
  panel = new DeveloperToolContent(&window);
  // A child added to a window that is already on screen stays hidden until it is shown explicitly.
  panel->show();
  EXPECT_TRUE(shows(panel->successBlock()));
  EXPECT_EQ(panel->resultLabel()->text(), "AR, 0 -> TRUE, 0x0265;");
  EXPECT_EQ(panel->input()->toPlainText(), "") << "a new panel has its own input";
}

}  // namespace
}  // namespace kv
