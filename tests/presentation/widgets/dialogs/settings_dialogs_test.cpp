// The general settings, theme and logo dialogs over their state holders and a preference store
// of the test's own.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include "core/platform/preferences/preference_store.h"
#include "core/widgets/svg_helper.h"
#include "dialog_test_support.h"
#include "features/capture_tools/presentation/providers/camera_selection_dialog_provider.h"
#include "presentation/providers/custom_logo_svg_provider.h"
#include "presentation/providers/logo_provider.h"
#include "presentation/providers/theme_provider.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/common/logo_builder.h"
#include "presentation/widgets/dialogs/customize_logo_dialog.h"
#include "presentation/widgets/dialogs/dialog_text_field.h"
#include "presentation/widgets/dialogs/general_settings_dialog.h"
#include "presentation/widgets/dialogs/theme_selector_dialog.h"
#include "support/held_file_system.h"
#include "support/held_logo_reader.h"
#include "support/hostile_files.h"

namespace kv {
namespace {

using kvtest::click;

// A root container whose holders keep their choices in one preference file.
class StoredRoot {
 public:
  // One loaded store is shared by all three holders: the opener copies the shared pointer into
  // each override, so the store lives as long as the container. The container becomes the root
  // first, then the stored theme and logo are read to the end, so a dialog opened afterwards
  // starts from the stored choices.
  explicit StoredRoot(const QString& file) {
    auto store = std::make_shared<PreferenceStore>(file);
    store->load();
    auto opener = [store] { return store; };
    container.overrideProvider(cameraSelectionDialogProvider,
                               [opener](Ref&) { return std::make_shared<CameraSelectionDialogNotifier>(opener); });
    container.overrideProvider(themeProvider, [opener](Ref&) {
      return std::make_shared<ThemeProvider>(PredefinedThemes::oceanBlue(), opener);
    });
    container.overrideProvider(logoProvider, [opener](Ref&) { return std::make_shared<LogoProvider>(opener); });
    ProviderContainer::setRoot(&container);
    kvtest::run(container.read(themeProvider)->initialize());
    kvtest::run(container.read(logoProvider)->initialize());
  }
  // Members are destroyed after this body runs, so the root pointer is cleared while the container
  // still exists and never points at a dead one.
  ~StoredRoot() { ProviderContainer::setRoot(nullptr); }
  ProviderContainer container;
};

// Each test gets a folder, a preference file and a root of its own. Dropping the root and building
// another over the same file stands for a restart of the program.
class SettingsDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    root = std::make_unique<StoredRoot>(prefs());
    window.resize(1400, 900);
    window.show();
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
  }
  // Preferences are written off the window's thread, so pending writes must end before the holders
  // go and before the temporary folder is removed with the fixture.
  void TearDown() override {
    kvtest::waitUntilFileWorkEnded();
    root.reset();
  }
  QString prefs() const { return dir.filePath("prefs.json"); }
  // The preference file as a new start reads it.
  PreferenceStore stored() const {
    // A separate store is loaded on each call, so it shows what has reached the disk and not what
    // the root's holders have in memory. Tests call it inside waitUntil because the write comes
    // later than the click.
    PreferenceStore store(prefs());
    store.load();
    return store;
  }
  template <class D>
  D* open() {
    // The window owns the dialog. The QPointer turns null once the dialog is deleted, which is how
    // tests see that it has closed; it follows only the dialog opened last.
    auto* dialog = new D(&window);
    dialog->open();
    watched = dialog;
    // The dialog reads its state once it is shown.
    EXPECT_TRUE(kvtest::settle());
    return dialog;
  }

  QTemporaryDir dir;
  std::unique_ptr<StoredRoot> root;
  QWidget window;
  // Declared after the window, so it is destroyed before the window it was built on.
  std::unique_ptr<kvtest::SnackbarRecorder> recorder;
  QPointer<SettingsDialog> watched;
};

TEST_F(SettingsDialogsTest, TheStartupSwitchAppliesAtOnceAndSurvivesARestart) {
  auto* dialog = open<GeneralSettingsDialog>();
  EXPECT_EQ(dialog->titleLabel()->text(), "General Settings");
  EXPECT_EQ(dialog->startupCheckBox()->text(), "Show Camera Selection Dialog at startup");
  // No preference file exists yet, so a missing key counts as switched on.
  EXPECT_TRUE(dialog->startupCheckBox()->isChecked());
  click(dialog->startupCheckBox());
  // Read right after the click, without a wait and before the dialog closes: the switch needs no
  // confirmation.
  EXPECT_FALSE(root->container.read(shouldShowCameraSelectionDialogProvider));
  click(dialog->closeButton());
  ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
  // Comparing with an optional holding false tells a stored "off" from a key that is missing,
  // which would give an empty optional.
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return stored().getBool("show_camera_selection_dialog") == std::optional<bool>(false); }));

  // The old root must go before the new one is built. In a plain assignment the new constructor
  // would run first, and the old destructor would then clear the root pointer that had just been
  // set.
  root.reset();
  root = std::make_unique<StoredRoot>(prefs());
  EXPECT_FALSE(root->container.read(shouldShowCameraSelectionDialogProvider));
  EXPECT_FALSE(open<GeneralSettingsDialog>()->startupCheckBox()->isChecked());
}

TEST_F(SettingsDialogsTest, ATappedThemeIsAppliedAndMarkedWhileTheDialogStaysOpen) {
  auto* dialog = open<ThemeSelectorDialog>();
  // An ASSERT, since the cards are indexed below.
  ASSERT_EQ(dialog->cards().size(), 3u);
  std::vector<QString> names;
  std::vector<QString> primaries;
  for (ThemeCard* card : dialog->cards()) {
    names.push_back(card->nameLabel()->text());
    primaries.push_back(card->primaryLabel()->text());
  }
  EXPECT_EQ(names, (std::vector<QString>{"Ocean Blue", "Dream Purple", "Mountain Green"}));
  EXPECT_EQ(primaries, (std::vector<QString>{"Primary: #003A66", "Primary: #4C266E", "Primary: #2E3D39"}));
  EXPECT_TRUE(dialog->cards()[0]->isCurrent());

  click(dialog->cards()[1]);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->cards()[1]->isCurrent(); }));
  EXPECT_FALSE(dialog->cards()[0]->isCurrent());
  EXPECT_EQ(root->container.read(themeProvider)->currentTheme().name, "Dream Purple");
  // Stored off the window's thread.
  EXPECT_TRUE(kvtest::waitUntil(
      [&] { return stored().getString("selected_theme") == std::optional<std::string>("Dream Purple"); }));
  EXPECT_TRUE(dialog->isOpen());
  click(dialog->okButton());
  EXPECT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
  // OK only closes the dialog: the theme applied by the tap is still the current one.
  EXPECT_EQ(root->container.read(themeProvider)->currentTheme().name, "Dream Purple");
}

TEST_F(SettingsDialogsTest, TheLogoDialogRefusesIncompleteOrInvalidChoices) {
  // This file exists but holds plain text under a foreign extension, so its case is refused for
  // what it is, while missing.svg is refused for not being there.
  QFile png(dir.filePath("logo.png"));
  ASSERT_TRUE(png.open(QIODevice::WriteOnly));
  png.write("not svg");
  png.close();
  struct Case {
    LogoMode mode;
    QString text;
    std::optional<QString> path;
    QString message;
  };
  // The first two cases lack a usable input, three spaces counting as no text, and get the message
  // about required inputs. The last two do give a path, so they get as far as the update and fail
  // there.
  const std::vector<Case> cases = {
      {LogoMode::customText, "   ", std::nullopt, "Please select a valid option and provide required inputs."},
      {LogoMode::customSvg, "", std::nullopt, "Please select a valid option and provide required inputs."},
      {LogoMode::customSvg, "", dir.filePath("logo.png"), "Failed to update logo. Please check your inputs."},
      {LogoMode::customSvg, "", dir.filePath("missing.svg"), "Failed to update logo. Please check your inputs."},
  };
  for (const Case& c : cases) {
    // The first two cases expect the same words, as do the last two, so a new recorder keeps a
    // case from passing on the message of the one before.
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
    auto* dialog = open<CustomizeLogoDialog>();
    // The card is tapped before typing because its field is read-only until its option is chosen.
    click(dialog->card(c.mode)->tapRow());
    if (!c.text.isEmpty()) QTest::keyClicks(dialog->textField()->lineEdit(), c.text);
    if (c.path) QTest::keyClicks(dialog->svgField()->lineEdit(), *c.path);
    click(dialog->okButton());
    ASSERT_TRUE(recorder->waitFor(c.message)) << c.message.toStdString();
    EXPECT_TRUE(recorder->messages().back().isError);
    EXPECT_TRUE(dialog->isOpen());
    // All cases share one root, so a choice wrongly accepted in an earlier case would show here as
    // well.
    EXPECT_EQ(root->container.read(logoProvider)->logoMode(), LogoMode::defaultLogo);
    // A refused dialog stays open, so it is removed by hand before the next one opens over the
    // same window.
    delete dialog;
  }
}

TEST_F(SettingsDialogsTest, HideLogoKeepsATypedTextAndThePreviewFollowsEveryKey) {
  auto* dialog = open<CustomizeLogoDialog>();
  EXPECT_EQ(dialog->titleLabel()->text(), "Customize Logo");
  EXPECT_TRUE(dialog->textField()->lineEdit()->isReadOnly());
  click(dialog->card(LogoMode::customText)->tapRow());
  EXPECT_FALSE(dialog->textField()->lineEdit()->isReadOnly());
  // Thirteen characters are typed and the field keeps the first ten, the leading space included.
  // The preview shows the text trimmed, which leaves the nine of "Lab 7 cam".
  QTest::keyClicks(dialog->textField()->lineEdit(), " Lab 7 camera");
  EXPECT_EQ(dialog->customText(), " Lab 7 cam");  // at most 10 characters
  EXPECT_EQ(dialog->counterLabel()->text(), "10/10");
  ASSERT_NE(dialog->preview()->findChild<TextLogo*>(), nullptr);
  EXPECT_EQ(dialog->preview()->findChild<TextLogo*>()->text(), "Lab 7 cam");

  click(dialog->card(LogoMode::hide)->tapRow());
  EXPECT_EQ(dialog->customText(), " Lab 7 cam");
  click(dialog->okButton());
  ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
  auto logo = root->container.read(logoProvider);
  EXPECT_EQ(logo->logoMode(), LogoMode::hide);
  // OK stores the typed text even though Hide is the chosen mode, and trims it first, so the
  // leading space the dialog still held is gone.
  EXPECT_EQ(logo->customText(), std::optional<QString>("Lab 7 cam"));
  EXPECT_TRUE(recorder->messages().empty());

  // The next opening starts from the stored choice.
  auto* again = open<CustomizeLogoDialog>();
  EXPECT_EQ(again->mode(), std::optional<LogoMode>(LogoMode::hide));
  EXPECT_EQ(again->customText(), "Lab 7 cam");
}

TEST_F(SettingsDialogsTest, APickedLogoThatIsNoDocumentIsRefusedBeforeAnythingIsStored) {
  // Declared outside the loop so that whatever the helper puts here lives until the last file has
  // been tried.
  std::vector<std::unique_ptr<kvtest::FifoWithWriter>> fifos;
  for (const kvtest::HostileFile& file : kvtest::makeHostileFiles(dir.path(), "svg", fifos)) {
    SCOPED_TRACE(file.what);
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
    auto* dialog = open<CustomizeLogoDialog>();
    click(dialog->card(LogoMode::customSvg)->tapRow());
    QTest::keyClicks(dialog->svgField()->lineEdit(), file.path);
    click(dialog->okButton());
    const QString refusal = QString::fromStdString(file.refusal);
    ASSERT_TRUE(recorder->waitFor(refusal)) << file.refusal;
    EXPECT_TRUE(recorder->messages().back().isError);
    EXPECT_TRUE(dialog->isOpen());
    auto logo = root->container.read(logoProvider);
    // The refusal must leave no trace in memory or on disk: the mode and path are unchanged, and
    // neither key has been written, not even with a default value.
    EXPECT_EQ(logo->logoMode(), LogoMode::defaultLogo);
    EXPECT_EQ(logo->customSvgPath(), std::nullopt);
    EXPECT_FALSE(stored().containsKey(LogoProvider::kModeKey));
    EXPECT_FALSE(stored().containsKey(LogoProvider::kCustomSvgPathKey));
    delete dialog;
  }
}

TEST_F(SettingsDialogsTest, TheLogoDialogAnswersWhileThePickedFileIsRead) {
  const QString path = dir.filePath("logo.svg");
  // A copy of one of the program's own logos, so the read has to succeed once it is let through.
  ASSERT_TRUE(QFile(SvgHelper::assetPath("sv")).copy(path));
  kvtest::HeldLogoReader held;
  // Overridden before the dialog opens, so that its preview reads through the held reader and
  // stays loading until the release below.
  root->container.overrideProvider(customLogoSvgProvider, [reader = held.reader()](Ref&) {
    return std::make_shared<CustomLogoSvgNotifier>(reader);
  });
  auto* dialog = open<CustomizeLogoDialog>();
  click(dialog->card(LogoMode::customSvg)->tapRow());
  QTest::keyClicks(dialog->svgField()->lineEdit(), path);
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() > 0; }));
  EXPECT_FALSE(held.readOnWindowThread());
  auto* previewLogo = dialog->preview()->findChild<CustomSvgLogo*>();
  ASSERT_NE(previewLogo, nullptr);
  EXPECT_TRUE(previewLogo->isLoading());

  // The dialog takes clicks while the file is read; "OK" waits for the read.
  click(dialog->card(LogoMode::hide)->tapRow());
  EXPECT_EQ(dialog->mode(), std::optional<LogoMode>(LogoMode::hide));
  click(dialog->card(LogoMode::customSvg)->tapRow());
  click(dialog->okButton());
  // A check that nothing happens needs time in which it could: an OK that did not wait for the
  // read would close the dialog during these turns of the event loop.
  kvtest::pump(50);
  EXPECT_TRUE(dialog->isOpen());
  EXPECT_EQ(root->container.read(logoProvider)->logoMode(), LogoMode::defaultLogo);

  // From here the pending OK can finish: the read ends, the choice is applied and the dialog
  // closes without another click.
  held.release();
  ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
  auto logo = root->container.read(logoProvider);
  EXPECT_EQ(logo->logoMode(), LogoMode::customSvg);
  EXPECT_EQ(logo->customSvgPath(), std::optional<QString>(path));
  // Stored off the window's thread.
  EXPECT_TRUE(kvtest::waitUntil([&] {
    return stored().getString(LogoProvider::kCustomSvgPathKey) == std::optional<std::string>(path.toStdString());
  }));
  EXPECT_TRUE(recorder->messages().empty());
}

}  // namespace
}  // namespace kv
