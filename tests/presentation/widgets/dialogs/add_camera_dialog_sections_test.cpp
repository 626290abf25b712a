// The camera choice, the configuration choice and the Confirm button of the add and edit camera
// dialog, over a container whose camera entries, profile names and camera readiness the test sets.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "core/platform/async.h"
#include "core/utils/shown_camera_name.h"
#include "features/camera_management/presentation/providers/add_camera_dialog_provider.h"
#include "features/camera_management/presentation/providers/camera_conflict_provider.h"
#include "features/camera_management/presentation/providers/dialog_camera_provider.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "features/profile_management/presentation/widgets/profile_dropdown_section.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/dialogs/camera_dropdown_section.h"
#include "presentation/widgets/dialogs/config_type_section.h"
#include "presentation/widgets/dialogs/dialog_actions_section.h"
#include "presentation/widgets/dialogs/dialog_test_support.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

// A notifier whose state a test sets from outside. `this->` is required because the base class
// depends on T, so its members are not found by plain name.
template <class T>
class Value : public StateNotifier<T> {
 public:
  explicit Value(T initial) : StateNotifier<T>(std::move(initial)) {}
  void set(T next) { this->setState(std::move(next)); }
};

// The factory makes the state anew for each container, so entries set in one test do not reach the
// next.
const NotifierProvider<Value<std::vector<std::string>>> entriesValue("entriesValue", [](Ref&) {
  return std::make_shared<Value<std::vector<std::string>>>(std::vector<std::string>{});
});
// Starts as true, so that readiness only blocks a test that sets it to false.
const NotifierProvider<Value<bool>> readyValue("readyValue", [](Ref&) { return std::make_shared<Value<bool>>(true); });
const NotifierProvider<Value<std::vector<std::string>>> namesValue("namesValue", [](Ref&) {
  return std::make_shared<Value<std::vector<std::string>>>(std::vector<std::string>{});
});
const NotifierProvider<Value<bool>> namesLoadingValue("namesLoadingValue",
                                                      [](Ref&) { return std::make_shared<Value<bool>>(false); });

class AddCameraDialogSectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& c = scope.container();
    // The overrides watch the values above instead of returning constants, so a later set()
    // reaches the widgets as a change, as it would in the running dialog.
    c.overrideProvider(cameraDropdownItemsRobustProvider, [](Ref& ref) { return ref.watch(entriesValue)->state(); });
    c.overrideProvider(isDialogCameraReadyProvider, [](Ref& ref) { return ref.watch(readyValue)->state(); });
    c.overrideProvider(dialogProfileNamesProvider, [](Ref& ref) { return ref.watch(namesValue)->state(); });
    c.overrideProvider(isDialogProfileLoadingProvider, [](Ref& ref) { return ref.watch(namesLoadingValue)->state(); });
    window.resize(800, 600);
    window.show();
  }
  // Runs before the members are destroyed, so work still queued can finish while the window and
  // the container exist.
  void TearDown() override { kvtest::pump(5); }
  template <class P>
  auto holder(const P& provider) {
    // For the values above this yields the notifier, not its state, which is why callers can use
    // set() on it.
    return scope.container().read(provider);
  }
  static std::vector<bool> selectable(CameraDropdownSection* section) {
    std::vector<bool> out;
    for (const auto& item : *section->dropdown()->config().items) out.push_back(item.child.enabled);
    return out;
  }

  kvtest::LogCapture log;
  kvtest::RootScope scope;
  QWidget window;
};

// An entry is disabled when its text marks it as in use, unless it is the one the edited slot
// already has. Editing with entry 1 selected therefore enables Cam B, while Cam C stays disabled.
TEST_F(AddCameraDialogSectionsTest, InUseCamerasCannotBeChosenExceptTheEditedSlotsOwn) {
  holder(entriesValue)
      ->set({"Cam A (/dev/video0)", "Cam B (/dev/video2) (in use - slot 0)", "Cam C (/dev/video4) (in use - slot 5)"});
  std::vector<int> chosen;
  // Keeps the selection callback suspended until the test completes it, so the busy state can be
  // examined. It is declared before the sections that use it and so outlives them.
  Completer<void> release;
  auto onSelected = [&](int index) -> QCoro::Task<> {
    chosen.push_back(index);
    co_await release;
  };
  struct Case {
    const char* name;
    AddCameraDialogState state;
    std::vector<bool> selectable;
  } cases[] = {
      {"add mode", AddCameraDialogState(), {true, false, false}},
      {"edit of slot 0",
       AddCameraDialogState::editMode(1, CameraConfigType::defaultConfig, std::nullopt),
       {true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CameraDropdownSection section(c.state, false, onSelected, &window);
    section.show();
    EXPECT_EQ(selectable(&section), c.selectable);
    const auto& items = *section.dropdown()->config().items;
    EXPECT_EQ(items[1].child.textColor, c.selectable[1] ? QColor(Qt::white) : QColor(0xFF556069));
    chosen.clear();
    // The true result only says that the entry was found and clicked; whether the section accepted
    // it shows in `chosen`.
    EXPECT_TRUE(kvtest::choose(section.dropdown(), "Cam C (/dev/video4) (in use - slot 5)"));
    EXPECT_TRUE(chosen.empty()) << "a disabled entry takes no click";
    // The refused click ends no choice, so the test closes the menu itself before the section
    // goes.
    section.dropdown()->closeMenu();
  }

  // The edited slot's own camera, chosen by a click: the section is busy until the choice ends.
  CameraDropdownSection section(cases[1].state, false, onSelected, &window);
  section.show();
  chosen.clear();
  ASSERT_TRUE(kvtest::choose(section.dropdown(), "Cam B (/dev/video2) (in use - slot 0)"));
  // No wait is needed: the callback runs as far as its co_await within the click, so the index is
  // already recorded while the section is still busy.
  EXPECT_EQ(chosen, std::vector<int>{1});
  EXPECT_TRUE(section.isSelecting());
  EXPECT_EQ(section.dropdown()->look().hint, "Initializing camera...");
  EXPECT_TRUE(section.dropdown()->showsLoadingMark());
  EXPECT_FALSE(section.dropdown()->canOpen());
  release.complete();
  // Completing `release` lets the callback finish, but the section may leave its busy state only
  // after the loop has run.
  EXPECT_TRUE(kvtest::waitUntil([&] { return !section.isSelecting(); }));
  EXPECT_TRUE(section.dropdown()->canOpen());
  EXPECT_TRUE(log.contains("Warning: Selected camera is currently in use by another slot"));
}

TEST_F(AddCameraDialogSectionsTest, ACameraNameMegabytesLongIsShownShortenedWithItsSlot) {
  // The name holds 4,194,304 letters between its start and the device path. Shortening has to keep
  // the end of the entry, since path and slot are what tell cameras of one model apart.
  const std::string entry = "Kovira " + std::string(4 * 1024 * 1024, 'x') + " (/dev/video0) (in use - slot 3)";
  holder(entriesValue)->set({entry, "Cam B (/dev/video2)"});
  std::vector<int> chosen;
  auto onSelected = [&](int index) -> QCoro::Task<> {
    chosen.push_back(index);
    co_return;
  };
  CameraDropdownSection section(AddCameraDialogState::editMode(0, CameraConfigType::defaultConfig, std::nullopt), false,
                                onSelected, &window);
  section.show();
  const QString shown = shownCameraName(entry);
  // The result has exactly the maximum length, so the limit includes whatever marks the cut.
  EXPECT_EQ(shown.size(), kMaxShownCameraNameChars);
  EXPECT_TRUE(shown.endsWith("x (/dev/video0) (in use - slot 3)"));
  EXPECT_EQ(section.dropdown()->config().items->at(0).child.text, shown);
  ASSERT_TRUE(kvtest::choose(section.dropdown(), shown));
  // The callback gets the entry's index, not its text, so the shortened name never has to be
  // traced back to a camera.
  EXPECT_EQ(chosen, std::vector<int>{0});
  EXPECT_TRUE(kvtest::waitUntil([&] { return !section.isSelecting(); }));
  // Checked after the choice has ended, because the busy hint replaces the name until then.
  EXPECT_EQ(section.dropdown()->shownText(), shown);
}

// The selected index stays 1 while the list changes from none to two entries and then to one.
// Index 1 shows Cam B only while two entries exist; afterwards it points past the end, and the
// hint appears instead of a wrong camera.
TEST_F(AddCameraDialogSectionsTest, TheCameraHintFollowsTheListAndAVanishedChoiceShowsIt) {
  auto onSelected = [](int) -> QCoro::Task<> { co_return; };
  const auto chosen = AddCameraDialogState().copyWith({.selectedCameraIndex = 1});
  CameraDropdownSection section(chosen, false, onSelected, &window);
  section.show();
  EXPECT_EQ(section.dropdown()->shownText(), "No cameras available");
  EXPECT_FALSE(section.dropdown()->canOpen());
  holder(entriesValue)->set({"Cam A (/dev/video0)", "Cam B (/dev/video2)"});
  EXPECT_EQ(section.dropdown()->shownText(), "Cam B (/dev/video2)") << "the list is watched";
  holder(entriesValue)->set({"Cam A (/dev/video0)"});
  EXPECT_FALSE(section.dropdown()->showsValue());
  EXPECT_EQ(section.dropdown()->shownText(), "Select Camera");
  // The second argument is the dialog's busy flag, which closes the dropdown even though the list
  // has an entry.
  section.setInputs(chosen, true);
  EXPECT_FALSE(section.dropdown()->canOpen()) << "blocked while the dialog is busy";
}

TEST_F(AddCameraDialogSectionsTest, TilesAndConfirmNeedAReadyCamera) {
  auto dialog = holder(addCameraDialogNotifierProvider);
  // The callback does nothing; holding the handle keeps the provider listened to for the whole
  // test.
  auto watch = scope.container().listen(addCameraDialogNotifierProvider, [] {});
  // With a camera selected, readiness is the one condition still missing for the tiles and
  // Confirm.
  dialog->updateSelectedCamera(0);
  std::vector<CameraConfigType> types;
  ConfigTypeSection config(
      dialog->state(), false, [&](CameraConfigType t) { types.push_back(t); }, {}, &window);
  int confirms = 0;
  DialogActionsSection actions(
      dialog->state(), [&] { ++confirms; }, &window);
  config.show();
  actions.show();
  const QColor grey(0xFF556069);
  // Set after both sections are shown, so the Confirm button has to react to the change and not
  // just start out disabled.
  holder(readyValue)->set(false);
  for (auto* tile : config.tiles()) {
    EXPECT_FALSE(tile->isTileEnabled());
    EXPECT_EQ(tile->markColor(), grey);
    kvtest::click(tile);
  }
  EXPECT_TRUE(types.empty());
  EXPECT_FALSE(actions.confirmButton()->isButtonEnabled());
  kvtest::click(actions.confirmButton());
  EXPECT_EQ(confirms, 0);

  holder(readyValue)->set(true);
  // The tiles take readiness as an argument and need this call, whereas the Confirm button watches
  // the provider and follows by itself.
  config.setInputs(dialog->state(), true);
  const QColor hover = scope.theme()->currentTheme().hoverColor;
  EXPECT_EQ(config.tile(CameraConfigType::defaultConfig)->markColor(), hover);
  EXPECT_EQ(config.tile(CameraConfigType::profile)->markColor(), QColor(0xFFB5CCD8));
  EXPECT_TRUE(actions.confirmButton()->isButtonEnabled()) << "the readiness is watched";
  kvtest::click(config.tile(CameraConfigType::profile));
  // Only the type from this click is listed, as the clicks on the disabled tiles added nothing.
  EXPECT_EQ(types, std::vector<CameraConfigType>{CameraConfigType::profile});
  kvtest::click(actions.confirmButton());
  EXPECT_EQ(confirms, 1);
  EXPECT_EQ(config.tile(CameraConfigType::ospProfile)->label()->text(), "OSP Profile");
}

TEST_F(AddCameraDialogSectionsTest, ProfileDropdownOnlyForTheProfileType) {
  std::vector<std::optional<int>> picked;
  // Profile index 1 is Lab in the list set below, which is the value the dropdown has to show
  // before its menu may open.
  const auto profileType = AddCameraDialogState().copyWith(
      {.selectedCameraIndex = 0, .selectedConfigType = CameraConfigType::profile, .selectedProfileIndex = 1});
  holder(namesValue)->set({"Day", "Lab"});
  ProfileDropdownSection section(
      profileType, false, [&](std::optional<int> i) { picked.push_back(i); }, &window);
  section.show();
  EXPECT_EQ(section.size(), QSize(300, 45));

  // The camera not ready: the value shows, the menu does not open.
  EXPECT_EQ(section.dropdown()->shownText(), "Lab");
  EXPECT_FALSE(section.dropdown()->canOpen());

  // The second argument says whether the camera is ready; nothing else changes, so it alone opens
  // the menu.
  section.setInputs(profileType, true);
  ASSERT_TRUE(kvtest::choose(section.dropdown(), "Day"));
  EXPECT_EQ(picked, std::vector<std::optional<int>>{0});

  // While the names load, the spinner takes the dropdown's place; clearing the flag brings the
  // dropdown back.
  holder(namesLoadingValue)->set(true);
  EXPECT_TRUE(section.loadingBox()->isVisible()) << "a spinner while the names load";
  EXPECT_FALSE(section.dropdown()->isVisible());
  holder(namesLoadingValue)->set(false);

  // A camera without profiles: empty, no hint.
  holder(namesValue)->set({});
  EXPECT_TRUE(section.dropdown()->isVisible());
  // The selected index is still 1, which an empty list does not have, so the text stays empty.
  EXPECT_EQ(section.dropdown()->shownText(), "");
  EXPECT_TRUE(section.dropdown()->config().items->empty());

  // Another type: empty and disabled even with names.
  holder(namesValue)->set({"Day", "Lab"});
  section.setInputs(profileType.copyWith({.selectedConfigType = CameraConfigType::defaultConfig}), true);
  // Here the items are not set at all, whereas a camera without profiles gives a list that is set
  // but empty. The names and index 1 are still there, so the type alone causes this.
  EXPECT_FALSE(section.dropdown()->config().items);
  EXPECT_FALSE(section.dropdown()->canOpen());
  EXPECT_FALSE(section.dropdown()->showsValue());
}

}  // namespace
}  // namespace kv
