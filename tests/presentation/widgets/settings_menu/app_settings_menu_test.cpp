#include "presentation/widgets/settings_menu/app_settings_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include "core/app_services/window_service.h"
#include "presentation/providers/developer_mode_provider.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"

namespace kv {
namespace {

class LargeWindow : public WindowServiceInterface {
 public:
  QCoro::Task<> initialize() override { co_return; }
  QCoro::Task<WindowSize> getCurrentSize() override { co_return WindowSize{1920, 1080}; }
  QCoro::Task<> ensureMinimumSize() override { co_return; }
  QCoro::Task<> startDragging() override { co_return; }
  QCoro::Task<bool> isMaximized() override { co_return false; }
  QCoro::Task<> maximize() override { co_return; }
  QCoro::Task<> unmaximize() override { co_return; }
  QCoro::Task<> minimize() override { co_return; }
  QCoro::Task<> close() override { co_return; }
};

// A window with the menu at its top right, as in the title bar.
class AppSettingsMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppSettingsMenu::clearDialogOpeners();
    auto service = std::make_shared<LargeWindow>();
    root.container().overrideProvider(layoutProvider, [service](Ref& ref) {
      return createLayoutProvider(ref, service, LayoutProvider::defaultScheduler());
    });
    host.resize(1600, 900);
    menu = new AppSettingsMenu(&host);
    menu->move(1600 - 120 - AppSettingsMenu::kWidth, 0);
    host.show();
  }
  void TearDown() override { AppSettingsMenu::clearDialogOpeners(); }

  void registerAllDialogs() {
    for (auto entry : {SettingsMenuEntry::general, SettingsMenuEntry::colorTheme, SettingsMenuEntry::customizeLogo,
                       SettingsMenuEntry::about}) {
      AppSettingsMenu::setDialogOpener(entry, [this, entry](QWidget* context) {
        opened.push_back(entry);
        openedIn = context;
        menuOpenWhenOpened = menu->isMenuOpen();
      });
    }
  }
  std::shared_ptr<LayoutProvider> layout() { return root.container().read(layoutProvider); }
  static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

  std::vector<QString> entryLabels() const {
    std::vector<QString> labels;
    for (QWidget* item : menu->menuPanel()->items()) labels.push_back(static_cast<SettingsMenuItem*>(item)->label());
    return labels;
  }
  SettingsMenuItem* entry(const QString& label) const {
    for (QWidget* item : menu->menuPanel()->items()) {
      auto* menuItem = static_cast<SettingsMenuItem*>(item);
      if (menuItem->label() == label) return menuItem;
    }
    return nullptr;
  }
  std::vector<CheckboxMenuItem*> checks() const {
    std::vector<CheckboxMenuItem*> items;
    for (QWidget* item : menu->widgetSetupPanel()->items()) items.push_back(static_cast<CheckboxMenuItem*>(item));
    return items;
  }

  kvtest::RootScope root;
  QWidget host;
  AppSettingsMenu* menu = nullptr;
  std::vector<SettingsMenuEntry> opened;
  QWidget* openedIn = nullptr;
  bool menuOpenWhenOpened = true;
};

TEST_F(AppSettingsMenuTest, EntriesPerTab) {
  registerAllDialogs();
  click(menu);
  ASSERT_TRUE(menu->isMenuOpen());
  EXPECT_EQ(entryLabels(), (std::vector<QString>{"General", "Widget Setup", "Color Theme", "Customize Logo", "About"}));
  layout()->switchTab(TabType::tools);
  EXPECT_EQ(entryLabels(), (std::vector<QString>{"General", "Widget Setup", "Color Theme", "Customize Logo", "About"}));
  layout()->switchTab(TabType::simulation);
  EXPECT_EQ(entryLabels(), (std::vector<QString>{"General", "Color Theme", "Customize Logo", "About"}));
  for (QWidget* item : menu->menuPanel()->items()) EXPECT_EQ(item->size(), QSize(230, 40));
}

TEST_F(AppSettingsMenuTest, EntriesWithoutTheirDialogAreAbsent) {
  AppSettingsMenu::setDialogOpener(SettingsMenuEntry::about, [](QWidget*) {});
  click(menu);
  EXPECT_EQ(entryLabels(), (std::vector<QString>{"Widget Setup", "About"}));
}

TEST_F(AppSettingsMenuTest, AnchorOpensAndClosesAndAnOutsideClickCloses) {
  const ThemeColors& theme = themeColors();
  EXPECT_EQ(menu->size(), QSize(230, 40));
  EXPECT_EQ(menu->currentFill(), theme.buttonColor);
  click(menu);
  EXPECT_TRUE(menu->isMenuOpen());
  EXPECT_EQ(menu->currentFill(), theme.hoverColor);
  EXPECT_TRUE(menu->menuPanel()->isVisible());
  EXPECT_EQ(menu->menuPanel()->parentWidget(), &host);
  EXPECT_GE(menu->menuPanel()->y(), menu->height());
  click(menu);
  EXPECT_FALSE(menu->isMenuOpen());
  click(menu);
  QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(50, 500));
  EXPECT_FALSE(menu->isMenuOpen());
}

TEST_F(AppSettingsMenuTest, ChoosingADialogClosesTheMenuFirst) {
  registerAllDialogs();
  click(menu);
  click(entry("About"));
  EXPECT_EQ(opened, (std::vector<SettingsMenuEntry>{SettingsMenuEntry::about}));
  EXPECT_EQ(openedIn, &host);
  EXPECT_FALSE(menuOpenWhenOpened);
  EXPECT_FALSE(menu->isMenuOpen());
}

TEST_F(AppSettingsMenuTest, WidgetSetupChecksKeepTheMenuOpenAndFollowVisibility) {
  click(menu);
  click(entry("Widget Setup"));
  ASSERT_TRUE(menu->isWidgetSetupOpen());
  auto items = checks();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]->label(), "OSP Profile Settings");
  EXPECT_EQ(items[3]->label(), "Control Mode");
  for (auto* item : items) EXPECT_TRUE(item->isChecked());

  click(items[3]);
  click(items[1]);
  EXPECT_TRUE(menu->isMenuOpen());
  EXPECT_TRUE(menu->isWidgetSetupOpen());
  EXPECT_FALSE(items[3]->isChecked());
  EXPECT_FALSE(items[1]->isChecked());
  EXPECT_FALSE(layout()->isSectionVisible(SectionType::controlMode));
  EXPECT_FALSE(layout()->isSectionVisible(SectionType::profileSettings));

  click(items[3]);
  EXPECT_TRUE(items[3]->isChecked());
  EXPECT_TRUE(layout()->isSectionVisible(SectionType::controlMode));

  // A change made elsewhere shows at once.
  layout()->toggleSectionVisibility(SectionType::ospProfileSettings);
  EXPECT_FALSE(items[0]->isChecked());
}

// Clicks as a person makes them: through the window, which hands them to the widget under the
// pointer (and to the application's event filters on the way).
TEST_F(AppSettingsMenuTest, WidgetSetupClicksThroughTheWindowToggleSectionsAndOnlyOutsideClicksClose) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QWindow* window = host.windowHandle();
  auto clickAt = [&](QWidget* widget) {
    QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(&host, widget->rect().center()));
  };
  clickAt(menu);
  ASSERT_TRUE(menu->isMenuOpen());
  clickAt(entry("Widget Setup"));
  ASSERT_TRUE(menu->isMenuOpen());
  ASSERT_TRUE(menu->isWidgetSetupOpen());
  CheckboxMenuItem* controlMode = checks()[3];
  ASSERT_EQ(controlMode->label(), "Control Mode");

  clickAt(controlMode);
  EXPECT_FALSE(layout()->isSectionVisible(SectionType::controlMode));
  EXPECT_TRUE(menu->isMenuOpen());
  ASSERT_TRUE(menu->isWidgetSetupOpen());
  EXPECT_FALSE(checks()[3]->isChecked());
  clickAt(checks()[0]);
  EXPECT_FALSE(layout()->isSectionVisible(SectionType::ospProfileSettings));
  clickAt(checks()[3]);
  EXPECT_TRUE(layout()->isSectionVisible(SectionType::controlMode));
  EXPECT_TRUE(menu->isMenuOpen());

  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(50, 500));
  EXPECT_FALSE(menu->isMenuOpen());
  EXPECT_FALSE(layout()->isSectionVisible(SectionType::ospProfileSettings));
}

TEST_F(AppSettingsMenuTest, DeveloperToolNeverAppearsInWidgetSetup) {
  auto developerMode = root.container().read(developerModeProvider);
  layout()->switchTab(TabType::tools);
  for (const auto& key : DeveloperModeNotifier::enableSequence()) developerMode->processKeyPress(key);
  ASSERT_TRUE(developerMode->state().isEnabled);
  click(menu);
  click(entry("Widget Setup"));
  auto items = checks();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->label(), "Firmware Information");
  EXPECT_EQ(items[1]->label(), "File");
}

TEST_F(AppSettingsMenuTest, HiddenSectionsArePerTab) {
  click(menu);
  click(entry("Widget Setup"));
  click(checks()[0]);
  layout()->switchTab(TabType::tools);
  ASSERT_TRUE(menu->isWidgetSetupOpen());
  for (auto* item : checks()) EXPECT_TRUE(item->isChecked());
  layout()->switchTab(TabType::settings);
  EXPECT_FALSE(checks()[0]->isChecked());
  layout()->switchTab(TabType::simulation);
  EXPECT_FALSE(menu->isWidgetSetupOpen());
}

TEST_F(AppSettingsMenuTest, CheckItemFillFollowsPressAndHover) {
  click(menu);
  click(entry("Widget Setup"));
  auto* item = checks()[0];
  const ThemeColors& theme = themeColors();
  EXPECT_EQ(item->currentFill(), theme.buttonColor);
  kvtest::hover(item);
  EXPECT_EQ(item->currentFill(), theme.hoverColor);
  QTest::mousePress(item, Qt::LeftButton, {}, item->rect().center());
  EXPECT_EQ(item->currentFill(), theme.pressedColor);
  QTest::mouseRelease(item, Qt::LeftButton, {}, item->rect().center());
  EXPECT_EQ(item->currentFill(), theme.hoverColor);
  kvtest::unhover(item);
  EXPECT_EQ(item->currentFill(), theme.buttonColor);
}

// Counts the key presses that reach the watched widget.
class HostKeyCounter : public QObject {
 public:
  int presses = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) ++presses;
    return false;
  }
};

// While the menu is open it owns the keyboard as a dialog does: Up and Down (Tab and Shift+Tab,
// Home and End) move a visible mark among its entries, Enter and Space choose the marked one,
// Right and Left open and close the submenu, Escape closes the submenu, then the menu, and the
// keyboard goes back to the button. No key reaches the window behind.
class AppSettingsMenuKeysTest : public AppSettingsMenuTest {
 protected:
  void SetUp() override {
    AppSettingsMenuTest::SetUp();
    registerAllDialogs();
    host.activateWindow();
    ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == &host; }));
    host.installEventFilter(&hostKeys);
  }
  void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key, modifiers);
    kvtest::pump(5);
  }
  static QWidget* keyboard() { return QApplication::focusWidget(); }
  // The widget looks different with the keyboard on it than with the keyboard on `elsewhere`.
  static bool showsMark(QWidget* widget, QWidget* elsewhere) {
    QWidget* back = QApplication::focusWidget();
    widget->setFocus(Qt::OtherFocusReason);
    const QImage marked = widget->grab().toImage();
    elsewhere->setFocus(Qt::OtherFocusReason);
    const QImage plain = widget->grab().toImage();
    if (back) back->setFocus(Qt::OtherFocusReason);
    return marked != plain;
  }

  HostKeyCounter hostKeys;
};

TEST_F(AppSettingsMenuKeysTest, KeysMoveAMarkAmongTheEntriesAndChooseTheMarkedOne) {
  menu->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(showsMark(menu, &host));
  type(Qt::Key_Down);
  ASSERT_TRUE(menu->isMenuOpen());
  EXPECT_EQ(keyboard(), entry("General"));
  EXPECT_TRUE(showsMark(entry("General"), menu->menuPanel()));

  type(Qt::Key_Up);
  EXPECT_EQ(keyboard(), entry("About")) << "Up from the first entry goes round to the last";
  type(Qt::Key_Down);
  EXPECT_EQ(keyboard(), entry("General"));
  type(Qt::Key_Tab);
  EXPECT_EQ(keyboard(), entry("Widget Setup"));
  type(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(keyboard(), entry("General"));
  type(Qt::Key_End);
  EXPECT_EQ(keyboard(), entry("About"));
  type(Qt::Key_Home);
  EXPECT_EQ(keyboard(), entry("General"));

  // Enter on "Widget Setup" opens the submenu with the keyboard on its first entry.
  type(Qt::Key_Down);
  type(Qt::Key_Return);
  ASSERT_TRUE(menu->isWidgetSetupOpen());
  ASSERT_EQ(keyboard(), checks()[0]);
  EXPECT_TRUE(showsMark(checks()[0], menu->widgetSetupPanel()));
  type(Qt::Key_Down);
  type(Qt::Key_Space);
  EXPECT_FALSE(layout()->isSectionVisible(SectionType::profileSettings));
  EXPECT_FALSE(checks()[1]->isChecked());
  EXPECT_TRUE(menu->isWidgetSetupOpen());
  EXPECT_EQ(keyboard(), checks()[1]) << "the mark stays where the choice was made";
  for (int i = 0; i < 4; ++i) type(Qt::Key_Tab);
  EXPECT_EQ(keyboard(), checks()[1]) << "Tab goes round the submenu";
  type(Qt::Key_Return);
  EXPECT_TRUE(layout()->isSectionVisible(SectionType::profileSettings));

  // Left closes the submenu, Right opens it again.
  type(Qt::Key_Left);
  EXPECT_FALSE(menu->isWidgetSetupOpen());
  EXPECT_EQ(keyboard(), entry("Widget Setup"));
  type(Qt::Key_Right);
  ASSERT_TRUE(menu->isWidgetSetupOpen());
  EXPECT_EQ(keyboard(), checks()[0]);

  // Escape: the submenu first, then the menu; the keyboard goes back to the button.
  type(Qt::Key_Escape);
  EXPECT_FALSE(menu->isWidgetSetupOpen());
  EXPECT_TRUE(menu->isMenuOpen());
  EXPECT_EQ(keyboard(), entry("Widget Setup"));
  type(Qt::Key_Escape);
  EXPECT_FALSE(menu->isMenuOpen());
  EXPECT_EQ(keyboard(), menu);

  // Choosing a dialog's entry closes the menu before the dialog opens; the keyboard is on the
  // button, where the dialog gives it back when it closes.
  type(Qt::Key_Space);
  ASSERT_TRUE(menu->isMenuOpen());
  type(Qt::Key_End);
  type(Qt::Key_Up);
  ASSERT_EQ(keyboard(), entry("Customize Logo"));
  type(Qt::Key_Return);
  EXPECT_EQ(opened, (std::vector<SettingsMenuEntry>{SettingsMenuEntry::customizeLogo}));
  EXPECT_FALSE(menuOpenWhenOpened);
  EXPECT_FALSE(menu->isMenuOpen());
  EXPECT_EQ(keyboard(), menu);
  EXPECT_EQ(hostKeys.presses, 0) << "a key reached the window behind the menu";
}

TEST_F(AppSettingsMenuKeysTest, AMenuOpenedByAClickTakesTheKeyboardAndClosesWhenTheKeyboardGoesElsewhere) {
  auto* field = new QLineEdit(&host);
  field->move(20, 400);
  field->show();
  field->setFocus(Qt::OtherFocusReason);

  // Opened by a click, the menu has the keyboard with no entry marked until Down or Up.
  click(menu);
  ASSERT_TRUE(menu->isMenuOpen());
  EXPECT_EQ(keyboard(), menu->menuPanel());
  type(Qt::Key_Return);
  type(Qt::Key_Space);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(menu->isMenuOpen());
  type(Qt::Key_Up);
  EXPECT_EQ(keyboard(), entry("About"));
  // A click on an entry runs it without moving the mark.
  click(entry("Widget Setup"));
  ASSERT_TRUE(menu->isWidgetSetupOpen());
  EXPECT_EQ(keyboard(), entry("About"));
  type(Qt::Key_Escape);
  type(Qt::Key_Escape);
  EXPECT_FALSE(menu->isMenuOpen());
  EXPECT_EQ(keyboard(), menu);

  // Something else that takes the keyboard (a dialog opening) closes the menu.
  type(Qt::Key_Down);
  ASSERT_TRUE(menu->isMenuOpen());
  field->setFocus(Qt::OtherFocusReason);
  EXPECT_FALSE(menu->isMenuOpen());
  EXPECT_EQ(keyboard(), field);
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_EQ(hostKeys.presses, 0);
}

}  // namespace
}  // namespace kv
