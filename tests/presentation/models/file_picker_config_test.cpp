/*
 * Checks the rules behind a file picker dialog: its presets, its texts, when it may be confirmed,
 * the path it hands back and the folder where browsing starts. Most checks work on plain values;
 * only the start folder test creates files. The enabling test gives the same input to canConfirm
 * and result, which ties them together: a path comes back exactly when confirming is allowed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "presentation/models/file_picker_config.h"

// A namespace of its own keeps the using-directive below out of the files compiled with this one.
namespace kv::file_picker_checks {
namespace {

using namespace file_picker_rules;

TEST(FilePickerConfigTest, Presets) {
  const auto file = FilePickerDialogConfig::filePicker(std::vector<QString>{"yaml"}, "Pick", QString("/tmp"));
  // Whole configurations are compared, so a field that a preset fills unexpectedly fails the test
  // as well.
  EXPECT_EQ(file, (FilePickerDialogConfig{FilePickerMode::selectFile, "Pick", QString("/tmp"),
                                          std::vector<QString>{"yaml"}, std::nullopt, 650, 400}));
  const auto save =
      FilePickerDialogConfig::saveFilePicker(std::vector<QString>{"bin"}, std::nullopt, QString("fw.bin"));
  // The call gives no title, so Download Firmware comes from the preset. This preset also ends in
  // 450 where the others have 400.
  EXPECT_EQ(save, (FilePickerDialogConfig{FilePickerMode::saveFile, "Download Firmware", std::nullopt,
                                          std::vector<QString>{"bin"}, QString("fw.bin"), 650, 450}));
  const auto dir = FilePickerDialogConfig::directoryPicker(QString("/media"));
  EXPECT_EQ(dir, (FilePickerDialogConfig{FilePickerMode::selectDirectory, "Save Directory", QString("/media"),
                                         std::nullopt, std::nullopt, 650, 400}));
  const auto json = FilePickerDialogConfig::jsonFilePicker(std::nullopt);
  EXPECT_EQ(json, (FilePickerDialogConfig{FilePickerMode::selectFile, "Select JSON File", std::nullopt,
                                          std::vector<QString>{"json"}, std::nullopt, 650, 400}));
  EXPECT_EQ(filePickerModeText(FilePickerMode::saveFile), "FilePickerMode.saveFile");
  // Pins the number behind the mode, so putting another mode in front of it fails here.
  EXPECT_EQ(static_cast<int>(FilePickerMode::selectDirectory), 0);
}

TEST(FilePickerConfigTest, Texts) {
  struct Case {
    FilePickerMode mode;
    std::optional<std::vector<QString>> extensions;
    QString info;
  };
  // No list, an empty list and the directory mode all lead to an empty text. The last case does
  // carry an extension, so there it is the mode alone that suppresses the text.
  const Case cases[] = {
      {FilePickerMode::selectFile, std::vector<QString>{"json", "txt"}, "Showing: .json, .txt files"},
      {FilePickerMode::saveFile, std::vector<QString>{"bin"}, "Allowed extensions: .bin"},
      {FilePickerMode::selectFile, std::vector<QString>{}, ""},
      {FilePickerMode::selectFile, std::nullopt, ""},
      {FilePickerMode::selectDirectory, std::vector<QString>{"json"}, ""},
  };
  for (const auto& c : cases) {
    FilePickerDialogConfig config;
    config.mode = c.mode;
    config.allowedExtensions = c.extensions;
    // The flag and the text must agree: the flag is set exactly when there is a text to show.
    EXPECT_EQ(config.showsExtensionInfo(), !c.info.isEmpty());
    EXPECT_EQ(extensionInfoText(config), c.info);
  }
  EXPECT_EQ(confirmLabel(FilePickerMode::saveFile), "Save");
  EXPECT_EQ(confirmLabel(FilePickerMode::selectFile), "Select");
  EXPECT_EQ(confirmLabel(FilePickerMode::selectDirectory), "Select");
  EXPECT_EQ(emptyListText(FilePickerMode::selectFile), "No items found");
  // Saving lists folders to save into, so its empty text matches that of the directory mode and
  // not that of file selection.
  EXPECT_EQ(emptyListText(FilePickerMode::saveFile), "No directories found");
  EXPECT_EQ(emptyListText(FilePickerMode::selectDirectory), "No directories found");
  // An empty path means that no folder is known yet, so a waiting text takes its place.
  EXPECT_EQ(currentFolderText(""), "Loading...");
  EXPECT_EQ(currentFolderText("/home"), "/home");
}

TEST(FilePickerConfigTest, EnablingRules) {
  const BrowsingSnapshot shown{"/home/u", false, false, std::nullopt};
  const BrowsingSnapshot withFile{"/home/u", false, false, QString("/home/u/a.json")};
  // Keeps a selected file, so that the file case is refused because of loading and not for want of
  // a selection.
  const BrowsingSnapshot loading{"/home/u", true, false, QString("/home/u/a.json")};
  const BrowsingSnapshot failed{"/home/u", false, true, QString("/home/u/a.json")};
  const BrowsingSnapshot noPath{"", false, false, std::nullopt};
  struct Case {
    const char* what;
    FilePickerMode mode;
    BrowsingSnapshot browsing;
    QString name;
    bool enabled;
  };
  // Save names are judged without their outer spaces: three spaces count as no name and " .. "
  // counts as the parent folder, so both are refused. ..fw.bin merely begins with dots and passes.
  const Case cases[] = {
      {"folder shown", FilePickerMode::selectDirectory, shown, "", true},
      {"folder while loading", FilePickerMode::selectDirectory, loading, "", false},
      {"folder with error", FilePickerMode::selectDirectory, failed, "", false},
      {"folder without path", FilePickerMode::selectDirectory, noPath, "", false},
      {"no file selected", FilePickerMode::selectFile, shown, "", false},
      {"file selected", FilePickerMode::selectFile, withFile, "", true},
      {"file while loading", FilePickerMode::selectFile, loading, "", false},
      {"save with name", FilePickerMode::saveFile, shown, "fw.bin", true},
      {"save with blank name", FilePickerMode::saveFile, shown, "   ", false},
      {"save while loading", FilePickerMode::saveFile, loading, "fw.bin", false},
      // A typed name never leaves the folder shown.
      {"name with slash", FilePickerMode::saveFile, shown, "../etc/passwd", false},
      {"name with backslash", FilePickerMode::saveFile, shown, "a\\b", false},
      {"name dot", FilePickerMode::saveFile, shown, ".", false},
      {"name dot dot", FilePickerMode::saveFile, shown, " .. ", false},
      {"name with dots inside", FilePickerMode::saveFile, shown, "..fw.bin", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(canConfirm(c.mode, c.browsing, c.name), c.enabled);
    // Whatever cannot be confirmed must also give no path, so a caller that skips canConfirm still
    // gets nothing.
    EXPECT_EQ(result(c.mode, c.browsing, c.name).has_value(), c.enabled);
  }
}

TEST(FilePickerConfigTest, Results) {
  EXPECT_EQ(result(FilePickerMode::selectDirectory, {"/media", false, false, std::nullopt}, ""), QString("/media"));
  // The name x has no effect here, since only save mode uses the typed name.
  EXPECT_EQ(result(FilePickerMode::selectFile, {"/m", false, false, QString("/m/a.json")}, "x"), QString("/m/a.json"));
  // The name is trimmed before it is joined to the folder, so the spaces do not reach the path.
  EXPECT_EQ(result(FilePickerMode::saveFile, {"/m", false, false, std::nullopt}, "  fw.bin "), QString("/m/fw.bin"));
  EXPECT_EQ(joinSavePath("/", "fw.bin"), "//fw.bin");  // no separator is dropped or merged
  // A folder written with backslashes is joined with a backslash.
  EXPECT_EQ(joinSavePath("C:\\fw", "a.bin"), "C:\\fw\\a.bin");
  // The slash at the end of the folder stays and another is added, as with the root folder above.
  EXPECT_EQ(joinSavePath("/home/", "a.bin"), "/home//a.bin");
}

TEST(FilePickerConfigTest, BrowseStartFolder) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("sub");
  QFile file(dir.path() + "/sub/logo.svg");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString home = homeFolder();
  // Blank text names no place, so browsing starts in the home folder.
  EXPECT_EQ(browseStartFolder("  "), home);
  EXPECT_EQ(browseStartFolder(dir.path() + "/sub/logo.svg"), dir.path() + "/sub");
  // Even an existing folder gives its parent, because the last part of the path is always taken
  // off: dir/sub starts in dir.
  EXPECT_EQ(browseStartFolder(dir.path() + "/sub"), dir.path());
  // The file need not exist as long as its folder does; when the folder is missing too, as in the
  // next check, the home folder is used.
  EXPECT_EQ(browseStartFolder(dir.path() + "/sub/missing.svg"), dir.path() + "/sub");
  EXPECT_EQ(browseStartFolder(dir.path() + "/gone/missing.svg"), home);
}

}  // namespace
}  // namespace kv::file_picker_checks
