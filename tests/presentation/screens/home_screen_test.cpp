/*
 * Runs a real HomeScreen in a shown window and sends it key presses and mouse clicks, while
 * recording hooks take the place of the page content, the camera selection and the streaming grid.
 * The tests cover four paths: Ctrl keys counted by developer mode, the round of keyboard focus,
 * the delayed camera selection, and tab changes that pause or resume the grid and swap the page.
 * The hooks have to be set before show(), because the screen receives them when it is built. Many
 * steps finish only in the event loop, so the tests wait for a condition before they check it.
 */
#include "presentation/screens/home_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "presentation/providers/developer_mode_provider.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/screens/global_key_hook.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/common/focus_mark_ring.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "presentation/widgets/settings_menu/app_settings_menu.h"
#include "presentation/widgets/widget_test_support.h"
#include "presentation/widgets/window/custom_title_bar.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

// The keys come oldest first, so a test can compare the order of presses as well as their number.
std::vector<QString> developerKeys(ProviderContainer& container) {
  return container.read(developerModeProvider)->state().recentKeys;
}

// A home screen on screen with a text field as its content and recording grid and selection hooks.
class HomeScreenTest : public ::testing::Test {
 protected:
  // Only fills in the hooks. No screen exists yet, so a test can still change a hook or the delay
  // before it calls show().
  void SetUp() override {
    // Short enough not to slow the tests, yet not zero, so the selection still comes later than
    // the first frame.
    hooks.cameraSelectionDelayMs = 20;
    hooks.showCameraSelectionIfNeeded = [this](QWidget*) { ++selections; };
    hooks.createContent = [this](TabType tab, QWidget* parent) -> QWidget* {
      auto* page = new QWidget(parent);
      // Each new page overwrites this pointer, so after a tab change it names the newest page's
      // field and a pointer copied earlier may be dangling.
      field = new QLineEdit(page);
      field->setObjectName(QString("field%1").arg(static_cast<int>(tab)));
      auto* column = new QVBoxLayout(page);
      column->addWidget(field);
      return page;
    };
    // The two counts differ on purpose: the log then shows which was asked for, 2 when pausing and
    // 3 when resuming.
    hooks.streamingSlotCount = [] { return 2; };
    hooks.slotsWithCamerasCount = [] { return 3; };
    hooks.pauseAllStreaming = [this] { grid.push_back("pause"); };
    hooks.resumeAllStreaming = [this] { grid.push_back("resume"); };
  }

  // Builds the screen and waits until it is exposed and has shown its first frame. The window is
  // activated because Qt gives keyboard focus only to widgets of the active window. EXPECT is used
  // since ASSERT cannot return from a function that returns a value.
  HomeScreen* show() {
    screen = std::make_unique<HomeScreen>(hooks);
    screen->resize(1280, 720);
    screen->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    screen->activateWindow();
    EXPECT_TRUE(kvtest::waitUntil([&] { return screen->firstFrameShown(); }));
    return screen.get();
  }

  // Declared before the screen, so the provider container is destroyed after the screen that reads
  // from it.
  kvtest::RootScope scope;
  kvtest::LogCapture log;
  HomeScreen::Hooks hooks;
  std::unique_ptr<HomeScreen> screen;
  QLineEdit* field = nullptr;
  int selections = 0;
  std::vector<std::string> grid;
};

TEST_F(HomeScreenTest, CtrlKeysReachTheDeveloperModeOnceAndStillReachTheFocusedField) {
  show();
  field->setFocus();
  QTest::keyClicks(field, "abc");
  // Taken just before the first Ctrl press, so any line logged by the key handling would change
  // the size.
  const auto entriesBefore = log.entries().size();
  // Ctrl+A selects the field's text and also counts; an unhandled press travels to the parents.
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(field->selectedText(), "abc");
  QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
  // A plain page ignores the press, which then goes on through every parent.
  QTest::keyClick(screen->content(), Qt::Key_M, Qt::ControlModifier);
  // Four Ctrl presses were sent, A, K, K and M, and the list holds the last three. The repeated K
  // shows that equal keys are not merged.
  EXPECT_EQ(developerKeys(scope.container()), (std::vector<QString>{"K", "K", "M"}));
  // The keys are written to no log.
  EXPECT_EQ(log.entries().size(), entriesBefore);
}

TEST_F(HomeScreenTest, PressesThroughTheWindowCountOnce) {
  show();
  field->setFocus();
  // Sent to the native window instead of a widget, so the press takes the full way through Qt and
  // passes both the window and the focused field. It must still count once.
  QTest::keyClick(screen->windowHandle(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(developerKeys(scope.container()), (std::vector<QString>{"D"}));
}

TEST_F(HomeScreenTest, OtherKeysAreIgnored) {
  show();
  field->setFocus();
  // Without Ctrl the key is plain typing. This is the "m" that the field holds at the end.
  QTest::keyClick(field, Qt::Key_M);
  QTest::keyClick(field, Qt::Key_F1, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Left, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Control, Qt::ControlModifier);
  // Holding a combination down: the repeats do not count.
  QTest::sendKeyEvent(QTest::KeyAction::Press, field, Qt::Key_O, 'o', Qt::ControlModifier);
  // The last argument marks the event as an auto-repeat, which a key held down produces.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier, "o", true);
  QApplication::sendEvent(field, &repeat);
  QTest::sendKeyEvent(QTest::KeyAction::Release, field, Qt::Key_O, 'o', Qt::ControlModifier);
  EXPECT_EQ(developerKeys(scope.container()), (std::vector<QString>{"O"}));
  EXPECT_EQ(field->text(), "m");
}

// The keyboard starts in the content, never on a window button, and goes back there when it
// falls onto the window itself (a closing dialog whose control has gone). Tab goes round the tab
// buttons, the content, the settings menu and the window buttons, in that order.
TEST_F(HomeScreenTest, TheKeyboardStartsInTheContentAndTabGoesRoundTheTabsTheContentAndTheTitleBar) {
  show();
  // Focus may arrive only after some event loop turns, so it is waited for rather than checked at
  // once.
  ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::focusWidget() == field; }));
  WindowControlButtons* buttons = screen->titleBar()->windowButtons();
  TabButtons* tabs = screen->tabButtons();
  // Starts with the stop after the content and ends with the field itself, so eight presses must
  // make one full round.
  const std::vector<QWidget*> expected{static_cast<QWidget*>(screen->titleBar()->settingsMenu()),
                                       buttons->minimizeButton(),
                                       buttons->maximizeButton(),
                                       buttons->closeButton(),
                                       tabs->button(TabType::settings),
                                       tabs->button(TabType::tools),
                                       tabs->button(TabType::simulation),
                                       field};
  std::vector<QWidget*> visited;
  for (size_t i = 0; i < expected.size(); ++i) {
    // Each press goes to the widget that has focus at that moment, as a real keyboard would do it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(visited, expected);
  // Going back one step from the field must reach the stop visited just before it, so the chain
  // holds in both directions.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), tabs->button(TabType::simulation));

  // Puts focus on the screen itself, which then has to hand it on to the content.
  screen->setFocus(Qt::OtherFocusReason);
  EXPECT_TRUE(kvtest::waitUntil([&] { return QApplication::focusWidget() == field; }));
}

// Two scrolling columns whose buttons are made in another order than they show (the right column
// first, a row's left button after its right one, a block put above the one made before it): Tab
// reads them as they show, and scrolls each into its column's view whole, with room for its mark,
// also when it jumps back up to a column's top.
TEST_F(HomeScreenTest, TabReadsTheContentAsItShowsAndScrollsEachStopWholeIntoView) {
  std::vector<QWidget*> shownOrder;
  QWidget* page = nullptr;
  hooks.createContent = [&](TabType, QWidget* parent) -> QWidget* {
    page = new QWidget(parent);
    auto* row = new QHBoxLayout(page);
    auto column = [&] {
      auto* scroll = new QScrollArea(page);
      scroll->setFixedSize(300, 200);
      scroll->setWidgetResizable(true);
      scroll->setWidget(new QWidget);
      auto* stack = new QVBoxLayout(scroll->widget());
      stack->setContentsMargins(8, 8, 8, 8);
      row->addWidget(scroll);
      return std::pair(scroll, stack);
    };
    const auto [leftColumn, left] = column();
    const auto [rightColumn, right] = column();
    row->addStretch(1);
    // The button becomes a child of the column's inner widget as soon as it is made, before any
    // layout places it. Qt's own tab chain follows the order of creation, so without reordering
    // Tab would follow that order and not the one on screen.
    auto button = [](const QString& name, QVBoxLayout* stack) {
      auto* made = new QPushButton(name, stack->parentWidget());
      made->setFixedHeight(50);
      return made;
    };
    std::vector<QWidget*> rightButtons;
    // Five buttons of 50 pixels and two margins of 8 need at least 266 pixels in a column 200
    // high, so reaching the lower ones requires scrolling.
    for (int i = 0; i < 5; ++i) {
      rightButtons.push_back(button(QString("right %1").arg(i), right));
      right->addWidget(rightButtons.back());
    }
    QWidget* collapse = button("collapse", left);
    QWidget* reset = button("default", left);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(reset);
    titleRow->addWidget(collapse);
    left->addLayout(titleRow);
    std::vector<QWidget*> lower{button("lower 0", left), button("lower 1", left)};
    for (QWidget* w : lower) left->addWidget(w);
    std::vector<QWidget*> upper{button("upper 0", left), button("upper 1", left)};
    // Index 0 is the title row, so the upper buttons go in at 1 and 2 and push the two lower ones,
    // made earlier, down to 3 and 4.
    for (size_t i = 0; i < upper.size(); ++i) left->insertWidget(1 + static_cast<int>(i), upper[i]);
    // Each column is a stop too, before what it holds.
    shownOrder = {leftColumn, reset, collapse, upper[0], upper[1], lower[0], lower[1], rightColumn};
    shownOrder.insert(shownOrder.end(), rightButtons.begin(), rightButtons.end());
    return page;
  };
  show();
  // Waits for the layout to come to rest, because the order and the scrolling depend on final
  // positions.
  ASSERT_TRUE(kvtest::settle());
  // Turns the stops into texts, so a failure prints a readable order instead of pointers.
  const auto names = [](const std::vector<QWidget*>& stops) {
    std::vector<std::string> out;
    for (QWidget* stop : stops) {
      auto* button = qobject_cast<QPushButton*>(stop);
      out.push_back(button ? button->text().toStdString() : "column");
    }
    return out;
  };
  QWidget* start = screen->tabButtons()->button(TabType::settings);
  // The second round starts with the columns as the first one left them, so Tab must also scroll
  // back up to reach the top buttons.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "from the columns' tops" : "with the columns scrolled down");
    start->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> visited;
    // The limit stops a chain that never returns to its start. A full round takes 20 presses here:
    // 13 stops in the content and 7 outside it.
    for (int i = 0; i < 40; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* now = QApplication::focusWidget();
      if (now == start) break;
      if (!page->isAncestorOf(now)) continue;
      visited.push_back(now);
      QScrollArea* scroll = nullptr;
      // Climbs to the nearest scroll area around the stop. A column has none above it, so it keeps
      // null and is skipped below.
      for (QWidget* up = now->parentWidget(); up && !scroll; up = up->parentWidget()) {
        scroll = qobject_cast<QScrollArea*>(up);
      }
      if (!scroll) continue;  // a column itself
      // The button's rectangle in viewport coordinates, which already include the scroll offset,
      // widened on each side by the reach of the focus mark. Testing the button alone would miss a
      // mark cut off at the edge.
      const QRect mark =
          QRect(now->mapTo(scroll->viewport(), QPoint(0, 0)), now->size())
              .adjusted(-FocusMarkRing::kReach, -FocusMarkRing::kReach, FocusMarkRing::kReach, FocusMarkRing::kReach);
      EXPECT_TRUE(scroll->viewport()->rect().contains(mark))
          << qobject_cast<QPushButton*>(now)->text().toStdString() << " at " << mark.y() << ".." << mark.bottom()
          << " in a view " << scroll->viewport()->height() << " high";
    }
    EXPECT_EQ(names(visited), names(shownOrder));
  }
}

TEST(DeveloperModeKeyLabelTest, OneUpperCasedCharacterWithCtrlOnly) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    std::optional<QString> label;
  };
  // Shift beside Ctrl is allowed, while Alt alone, no modifier and a repeat are not. F5, Up and
  // Shift have no single character to show, so they give no label even with Ctrl.
  const std::vector<Case> cases = {
      {Qt::Key_K, Qt::ControlModifier, false, "K"},
      {Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier, false, "5"},
      {Qt::Key_Period, Qt::ControlModifier, false, "."},
      {Qt::Key_K, Qt::NoModifier, false, std::nullopt},
      {Qt::Key_K, Qt::AltModifier, false, std::nullopt},
      {Qt::Key_K, Qt::ControlModifier, true, std::nullopt},
      {Qt::Key_F5, Qt::ControlModifier, false, std::nullopt},
      {Qt::Key_Up, Qt::ControlModifier, false, std::nullopt},
      {Qt::Key_Shift, Qt::ControlModifier, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // The event's text is left empty, so the label has to come from the key code. With Ctrl held,
    // the text is often a control character.
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
    EXPECT_EQ(developerModeKeyLabel(event), c.label) << c.key;
  }
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(developerModeKeyLabel(release), std::nullopt);
}

TEST_F(HomeScreenTest, CameraSelectionRunsOnceAfterTheFirstFrameAndItsDelay) {
  auto layout = scope.container().read(layoutProvider);
  show();
  EXPECT_EQ(layout->currentTab(), TabType::settings);
  ASSERT_TRUE(kvtest::waitUntil([&] { return selections == 1; }));
  // Three times the delay of 20 ms, long enough for a wrongly repeated selection to show up.
  kvtest::pump(60);
  EXPECT_EQ(selections, 1);
}

TEST_F(HomeScreenTest, NoCameraSelectionWhenTheScreenIsGoneFirst) {
  // Longer than in the other tests, so that the screen can be destroyed while the selection is
  // still pending.
  hooks.cameraSelectionDelayMs = 100;
  show();
  screen.reset();
  // Runs well past the 100 ms. A timer that outlived the screen would fire in this time and be
  // counted.
  kvtest::pump(200);
  EXPECT_EQ(selections, 0);
}

TEST_F(HomeScreenTest, LeavingAndEnteringSimulationPausesAndResumesTheGrid) {
  auto layout = scope.container().read(layoutProvider);
  show();
  QTest::mouseClick(screen->tabButtons()->button(TabType::tools), Qt::LeftButton);
  EXPECT_EQ(screen->currentTab(), TabType::tools);
  EXPECT_EQ(layout->currentTab(), TabType::tools);
  // Going from settings to tools does not touch simulation, so neither hook runs.
  EXPECT_TRUE(grid.empty());

  QTest::mouseClick(screen->tabButtons()->button(TabType::simulation), Qt::LeftButton);
  EXPECT_EQ(grid, (std::vector<std::string>{"resume"}));
  EXPECT_EQ(layout->currentTab(), TabType::simulation);

  QTest::mouseClick(screen->tabButtons()->button(TabType::settings), Qt::LeftButton);
  EXPECT_EQ(grid, (std::vector<std::string>{"resume", "pause"}));
  EXPECT_EQ(layout->currentTab(), TabType::settings);
  // Each switch logs its start, the count and its success. Resuming reports the slots with
  // cameras, 3, and pausing the streaming slots, 2.
  EXPECT_EQ(log.messages("HomeScreen"),
            (std::vector<std::string>{
                "Resuming simulation streaming for tab switch", "Current state has 3 cameras",
                "Simulation streaming resumed successfully", "Pausing simulation streaming for tab switch",
                "Current state has 2 streaming cameras", "Simulation streaming paused successfully"}));
}

TEST_F(HomeScreenTest, AFailingPauseIsLoggedAndTheTabStillChanges) {
  hooks.pauseAllStreaming = [] { throw std::runtime_error("grid busy"); };
  show();
  // Simulation has to be entered first, since the pause runs only when that tab is left.
  screen->onTabChanged(TabType::simulation);
  screen->onTabChanged(TabType::tools);
  EXPECT_EQ(screen->currentTab(), TabType::tools);
  EXPECT_TRUE(log.contains("Error during simulation streaming pause: "));
}

// Each change replaces the content in the screen's layout; the replaced page and its layout item
// go (the leak check of the sanitizer run sees an item that is left behind).
TEST_F(HomeScreenTest, SwitchingTheContentAThousandTimesLeavesOnePageInTheLayout) {
  show();
  const int items = screen->layout()->count();
  // The screen starts on settings and the first call asks for tools, so each of the thousand calls
  // is a real change and the last one ends on settings.
  for (int i = 0; i < 1000; ++i) screen->onTabChanged(i % 2 == 0 ? TabType::tools : TabType::settings);
  // Pages released with deleteLater() go only when this event is handled. Without forcing it here,
  // replaced pages could still be found as children.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(screen->layout()->count(), items);
  // Each page holds one line edit, so counting them counts the pages still alive.
  EXPECT_EQ(screen->findChildren<QLineEdit*>().size(), 1u);
  // The new page must take the place of the old one, last in the layout, below the rest of the
  // screen.
  EXPECT_EQ(screen->layout()->indexOf(screen->content()), items - 1);
}

}  // namespace
}  // namespace kv
