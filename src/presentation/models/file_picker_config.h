#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace kv {

enum class FilePickerMode { selectDirectory = 0, selectFile = 1, saveFile = 2 };

// "FilePickerMode.selectDirectory", ...
std::string filePickerModeText(FilePickerMode mode);

struct FilePickerDialogConfig {
  FilePickerMode mode = FilePickerMode::selectFile;
  QString title;
  std::optional<QString> initialDirectory;
  std::optional<std::vector<QString>> allowedExtensions;  // without the dot
  std::optional<QString> defaultFileName;                 // save mode
  double width = 650;
  double height = 400;

  // True in the file modes when an extension list is given and not empty.
  bool showsExtensionInfo() const;
  bool operator==(const FilePickerDialogConfig&) const = default;

  // The four presets of the factory.
  static FilePickerDialogConfig filePicker(std::optional<std::vector<QString>> allowedExtensions, QString title,
                                           std::optional<QString> initialDirectory);
  static FilePickerDialogConfig saveFilePicker(std::optional<std::vector<QString>> allowedExtensions,
                                               std::optional<QString> initialDirectory,
                                               std::optional<QString> defaultFileName);
  static FilePickerDialogConfig directoryPicker(std::optional<QString> initialDirectory);
  static FilePickerDialogConfig jsonFilePicker(std::optional<QString> initialDirectory);
};

// The rules of the picker's texts and its main button.
namespace file_picker_rules {

// "Showing: .json, .txt files" (select file), "Allowed extensions: .json, .txt" (save), else "".
QString extensionInfoText(const FilePickerDialogConfig& config);
// "Save" in save mode, "Select" otherwise.
QString confirmLabel(FilePickerMode mode);
// "No items found" when selecting a file, "No directories found" in the other modes.
QString emptyListText(FilePickerMode mode);
// The text of the current folder bar: the path, or "Loading..." while it is empty.
QString currentFolderText(const QString& currentPath);

// A typed name that stays inside the folder shown: not empty after trimming, no "/" or "\",
// and not "." or "..".
bool isAcceptableFileName(const QString& fileName);

struct BrowsingSnapshot {
  QString currentPath;
  bool isLoading = false;
  bool hasError = false;
  std::optional<QString> selectedFilePath;
};
// Whether the main button is active.
bool canConfirm(FilePickerMode mode, const BrowsingSnapshot& browsing, const QString& fileName);
// The chosen path, or none when the main button is not active.
std::optional<QString> result(FilePickerMode mode, const BrowsingSnapshot& browsing, const QString& fileName);
// The save result: folder, separator ("\" when the folder contains one, else "/"), trimmed name.
QString joinSavePath(const QString& currentPath, const QString& fileName);

// Where a file selector field's Browse opens: the home folder for an empty text; the folder of
// an existing file; else the folder above the text's path when it exists; else the home folder.
QString browseStartFolder(const QString& text);
// HOME, else USERPROFILE, else "/".
QString homeFolder();

}  // namespace file_picker_rules

}  // namespace kv
