/*
 * Tests the route configuration dialog against the simulated camera SDK: which YAML files it
 * offers, when Activate is usable and what an activation does. SetUp clears the simulator's shared
 * state and writes a small tree of route files, and open() waits until the dialog has listed them.
 * An activation makes a private copy of the chosen file, resets the active routes and hands the
 * copy's path to the SDK. The tests follow this through the simulator's call log and state and
 * through the snack bar recorder.
 */
#include "presentation/widgets/dialogs/route_config_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>

#include "core/platform/channel/method_channel.h"
#include "core/utils/run_temporary_folder.h"
#include "dialog_test_support.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/hostile_files.h"
#include "support/sim_control.h"

namespace kv {
namespace {

using kvtest::click;
using kvtest::SimControl;

// The dialog against the simulated camera SDK, over a routing folder of the test's own.
class RouteConfigDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    // The registry is shared by the whole process, so a handler left on this channel must not
    // answer in place of the simulator.
    ChannelRegistry::instance().removeHandler("kovirasdk");
    SimControl::instance().reset();
    SimControl::instance().clearFaults();
    SimControl::instance().clearCallLog();
    // The four files cover the listing rules: both endings count, subfolders are searched and
    // readme.txt is left out. Broken.yaml is indented with a tab, which YAML forbids, so it is
    // listed but cannot be loaded.
    write("single.yaml", "routes:\n  - sink: csi2_rx_0\n");
    write("gmsl/quad.yml", "routes:\n  - link: 0\n");
    write("gmsl/readme.txt", "not listed\n");
    write("Broken.yaml", "routes:\n\t- tabbed: 1\n");
    window.resize(1400, 900);
    window.show();
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
  }
  // The simulator outlives the test, so faults set here must not reach the next one.
  void TearDown() override { SimControl::instance().clearFaults(); }

  void write(const QString& relative, const QByteArray& text) {
    const QString path = temp.filePath("routes/" + relative);
    // Opening a file for writing does not create its folder, so one such as routes/gmsl is made
    // first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  // With an empty `activate` the dialog uses its own activation, which also reaches the simulator.
  RouteConfigDialog* open(RouteConfigDialog::Activate activate = RouteConfigDialog::Activate()) {
    auto* dialog = new RouteConfigDialog(&window, temp.filePath("routes"), std::move(activate));
    dialog->open();
    watched = dialog;
    EXPECT_TRUE(kvtest::waitUntil([&] { return !dialog->fileDropdown()->look().isLoading; }));
    return dialog;
  }

  std::vector<std::string> routeCalls() {
    std::vector<std::string> methods;
    for (const auto& call : SimControl::instance().callLog()) {
      const std::string method = call.value("method", "");
      // Other SDK calls are skipped, so the result shows just the order of reset and load.
      if (method == "resetActiveRoutes" || method == "setYamlRoutes") methods.push_back(method);
    }
    return methods;
  }
  // Holds a string, the path of the loaded file, once a load has succeeded; the tests use
  // is_string() to tell.
  json activeRoutes() { return SimControl::instance().globalState()["activeRoutes"]; }

  // The SDK's activation, noting what the file it is given holds at that moment.
  RouteConfigDialog::Activate seeingTheCopy() {
    return [this](std::string path) -> QCoro::Task<Result<Unit>> {
      QFile file(QString::fromStdString(path));
      // Read before the SDK call, because the copy is deleted after the load. A copy that cannot
      // be opened is noted as <missing>, which the content checks would then reject.
      seen.emplace_back(QString::fromStdString(path), file.open(QIODevice::ReadOnly) ? file.readAll() : "<missing>");
      auto useCase = std::make_shared<SetYamlRoutesUseCase>();
      co_return co_await useCase->call(path);
    };
  }

  kvtest::RootScope root;
  QTemporaryDir temp;
  std::vector<std::pair<QString, QByteArray>> seen;
  QWidget window;
  std::unique_ptr<kvtest::SnackbarRecorder> recorder;
  QPointer<RouteConfigDialog> watched;
};

TEST_F(RouteConfigDialogTest, ListsTheYamlFilesByNameAndSelectsTheFirst) {
  auto* dialog = open();
  QStringList shown;
  for (const auto& file : dialog->availableFiles()) shown << file.shownName;
  // A file from a subfolder is shown by its bare name, quad.yml and not gmsl/quad.yml.
  EXPECT_EQ(shown, (QStringList{"Broken.yaml", "quad.yml", "single.yaml"}));
  EXPECT_EQ(dialog->selectedFile(), QString("Broken.yaml"));
  EXPECT_EQ(dialog->fileDropdown()->shownText(), "Broken.yaml");
  EXPECT_EQ(dialog->titleLabel()->text(), "Load Route Config YAML");
  EXPECT_TRUE(dialog->activateButton()->isButtonEnabled());
}

TEST_F(RouteConfigDialogTest, AnEmptyFolderOffersNoFileButACustomOne) {
  // Removes the folder itself as well, so this also covers a folder that does not exist.
  QDir(temp.filePath("routes")).removeRecursively();
  auto* dialog = open();
  ASSERT_TRUE(dialog->fileDropdown()->config().items.has_value());
  ASSERT_EQ(dialog->fileDropdown()->config().items->size(), 1u);
  // The single entry is a notice and not a file, which is why Activate stays disabled.
  EXPECT_EQ(*dialog->fileDropdown()->config().items->at(0).child.text, "No YAML files found");
  EXPECT_FALSE(dialog->activateButton()->isButtonEnabled());
  dialog->setMode(RouteConfigMode::customConfig);
  // This file was never written: a path is enough to enable Activate, whether or not the file
  // exists.
  dialog->setCustomPath(temp.filePath("elsewhere.yaml"));
  EXPECT_TRUE(dialog->activateButton()->isButtonEnabled());
}

TEST_F(RouteConfigDialogTest, TheCustomCardNeedsAPathAndEachModeKeepsItsChoice) {
  auto* dialog = open();
  click(dialog->customCard()->tapRow());
  EXPECT_EQ(dialog->mode(), RouteConfigMode::customConfig);
  EXPECT_FALSE(dialog->activateButton()->isButtonEnabled());
  // The dropdown belongs to the other card and is locked while the custom one is chosen.
  EXPECT_FALSE(dialog->fileDropdown()->canOpen());
  EXPECT_FALSE(dialog->customField()->lineEdit()->isReadOnly());
  QTest::keyClicks(dialog->customField()->lineEdit(), "/tmp/custom.yaml");
  EXPECT_TRUE(dialog->activateButton()->isButtonEnabled());
  dialog->customField()->lineEdit()->clear();
  // A single space counts as no path.
  QTest::keyClicks(dialog->customField()->lineEdit(), " ");
  EXPECT_FALSE(dialog->activateButton()->isButtonEnabled());
  click(dialog->defaultCard()->tapRow());
  EXPECT_TRUE(dialog->activateButton()->isButtonEnabled());
  // The switch to the custom card and back has not lost the selected file.
  EXPECT_EQ(dialog->selectedFile(), QString("Broken.yaml"));
}

TEST_F(RouteConfigDialogTest, ActivatingAFileResetsTheRoutesThenLoadsAPrivateCopyThatGoesAfterwards) {
  auto* dialog = open(seeingTheCopy());
  dialog->selectFile("quad.yml");  // in a subfolder
  click(dialog->activateButton());
  ASSERT_TRUE(recorder->waitFor("Route config activated successfully"));
  EXPECT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
  EXPECT_EQ(routeCalls(), (std::vector<std::string>{"resetActiveRoutes", "setYamlRoutes"}));
  ASSERT_TRUE(activeRoutes().is_string());
  ASSERT_EQ(seen.size(), 1u);
  const QString copy = seen[0].first;
  // The SDK is given the path of the copy and not that of the listed file.
  EXPECT_EQ(QString::fromStdString(activeRoutes().get<std::string>()), copy);
  EXPECT_EQ(QFileInfo(copy).fileName(), "quad.yml");
  EXPECT_EQ(seen[0].second, QByteArray("routes:\n  - link: 0\n"));
  // A private folder of this run, gone with the copy once the SDK has loaded it.
  EXPECT_TRUE(QFileInfo(copy).absolutePath().startsWith(RunTemporaryFolder::path() + "/"));
  // The folder may still be there when the dialog has gone, so its removal is waited for.
  EXPECT_TRUE(kvtest::waitUntil([&] { return !QFileInfo::exists(QFileInfo(copy).absolutePath()); }));

  // Again, after the file changed: a new copy of the file as it is now, and it goes too.
  write("gmsl/quad.yml", "routes:\n  - link: 1\n");
  dialog = open(seeingTheCopy());
  dialog->selectFile("quad.yml");
  click(dialog->activateButton());
  // The recorder already holds the first success message, so waiting for that text would end at
  // once. The dialog's disappearance marks the second activation instead.
  ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].second, QByteArray("routes:\n  - link: 1\n"));
  // Matches the folders of both activations, hidden entries included, so a leftover from either
  // one fails the test.
  EXPECT_TRUE(kvtest::waitUntil([&] {
    return QDir(RunTemporaryFolder::path()).entryList({"route_config_*"}, QDir::AllEntries | QDir::Hidden).isEmpty();
  }));
}

TEST_F(RouteConfigDialogTest, ARefusedLoadShowsTheMessageAndKeepsTheDialog) {
  auto* dialog = open();
  dialog->selectFile("Broken.yaml");
  click(dialog->activateButton());
  ASSERT_TRUE(kvtest::waitUntil([&] { return !recorder->messages().empty(); }));
  EXPECT_TRUE(recorder->messages()[0].isError);
  // Only the beginning and the end are compared, because a file path stands between them.
  EXPECT_TRUE(
      recorder->messages()[0].text.startsWith("Failed to activate route config: Failed to load YAML route file \""))
      << recorder->messages()[0].text.toStdString();
  EXPECT_TRUE(recorder->messages()[0].text.endsWith("Check if the file exists and is valid YAML."));
  EXPECT_TRUE(dialog->isOpen());
  EXPECT_FALSE(dialog->isActivating());
  EXPECT_EQ(dialog->activateButton()->config().text, "Activate");
  EXPECT_TRUE(dialog->activateButton()->isButtonEnabled());
}

TEST_F(RouteConfigDialogTest, AListedFileThatIsNoDocumentIsRefusedBeforeTheSdkSeesIt) {
  // Keeps the pipes and their writers alive until the test ends, while the dialog lists and opens
  // the files.
  std::vector<std::unique_ptr<kvtest::FifoWithWriter>> fifos;
  const auto hostile = kvtest::makeHostileFiles(temp.filePath("routes"), "yaml", fifos);
  auto* dialog = open();
  int refused = 0;
  for (const kvtest::HostileFile& file : hostile) {
    const QString name = QFileInfo(file.path).fileName();
    const auto& listed = dialog->availableFiles();
    if (std::none_of(listed.begin(), listed.end(), [&](const RouteConfigFile& f) { return f.shownName == name; }))
      continue;  // not offered at all
    SCOPED_TRACE(file.what);
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
    dialog->selectFile(name);
    click(dialog->activateButton());
    ASSERT_TRUE(kvtest::waitUntil([&] { return !recorder->messages().empty(); }));
    // A file refused before the SDK call is reported as "Error activating", where a refusal by the
    // SDK itself reads "Failed to activate".
    EXPECT_EQ(recorder->messages()[0].text.toStdString(), "Error activating route config: Exception: " + file.refusal);
    EXPECT_TRUE(recorder->messages()[0].isError);
    EXPECT_TRUE(dialog->isOpen());
    // The message can appear before the activation has ended, and the next file needs an idle
    // dialog.
    EXPECT_TRUE(kvtest::waitUntil([&] { return !dialog->isActivating(); }));
    ++refused;
  }
  // Files that are not offered are skipped above, so this makes sure that the loop tested
  // something.
  EXPECT_GE(refused, 2) << "the large file and the link to /dev/zero are listed";
  // Not even the reset was sent, so a refused file leaves the active routes as they were.
  EXPECT_TRUE(routeCalls().empty());
}

TEST_F(RouteConfigDialogTest, ClosingDuringAnActivationShowsNothing) {
  // The delayed answer keeps the activation pending while the button is checked and the dialog is
  // closed.
  SimControl::instance().answerLate("setYamlRoutes", 300);
  auto* dialog = open();
  dialog->selectFile("single.yaml");
  click(dialog->activateButton());
  EXPECT_EQ(dialog->activateButton()->config().text, "Activating...");
  EXPECT_FALSE(dialog->activateButton()->isButtonEnabled());
  kvtest::clickOutside(dialog);
  ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
  // The activation goes on without its dialog, and the routes still get loaded.
  ASSERT_TRUE(kvtest::waitUntil([&] { return activeRoutes().is_string(); }));
  // Runs the loop on after the load, so that a late message would have time to be recorded.
  kvtest::pump(500);
  EXPECT_TRUE(recorder->messages().empty());
}

}  // namespace
}  // namespace kv
