/*
 * Holds the presets of the file picker dialog and the rules behind its texts and main button.
 * canConfirm() is the single gate: it weighs the browsing snapshot and the typed name, and
 * result() builds a path only after it agrees. The rules keep no state between calls, so their
 * answers follow from the arguments, except for the start folder, which also depends on the
 * environment and the file system.
 */
#include "presentation/models/file_picker_config.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "core/utils/platform_paths.h"

namespace kv {

std::string filePickerModeText(FilePickerMode mode) {
  switch (mode) {
    case FilePickerMode::selectDirectory:
      return "FilePickerMode.selectDirectory";
    case FilePickerMode::selectFile:
      return "FilePickerMode.selectFile";
    case FilePickerMode::saveFile:
      return "FilePickerMode.saveFile";
  }
  return {};
}

bool FilePickerDialogConfig::showsExtensionInfo() const {
  // The optional is tested before it is dereferenced, and extensionInfoText() relies on this check
  // for its own dereference.
  return (mode == FilePickerMode::selectFile || mode == FilePickerMode::saveFile) && allowedExtensions &&
         !allowedExtensions->empty();
}

FilePickerDialogConfig FilePickerDialogConfig::filePicker(std::optional<std::vector<QString>> allowedExtensions,
                                                          QString title, std::optional<QString> initialDirectory) {
  // Filled by position, in the order the fields are declared; the last two numbers are width and
  // height.
  return {FilePickerMode::selectFile,
          std::move(title),
          std::move(initialDirectory),
          std::move(allowedExtensions),
          std::nullopt,
          650,
          400};
}

FilePickerDialogConfig FilePickerDialogConfig::saveFilePicker(std::optional<std::vector<QString>> allowedExtensions,
                                                              std::optional<QString> initialDirectory,
                                                              std::optional<QString> defaultFileName) {
  // This preset is taller than the others, 450 against 400.
  return {FilePickerMode::saveFile,
          "Download Firmware",
          std::move(initialDirectory),
          std::move(allowedExtensions),
          std::move(defaultFileName),
          650,
          450};
}

FilePickerDialogConfig FilePickerDialogConfig::directoryPicker(std::optional<QString> initialDirectory) {
  return {FilePickerMode::selectDirectory,
          "Save Directory",
          std::move(initialDirectory),
          std::nullopt,
          std::nullopt,
          650,
          400};
}

FilePickerDialogConfig FilePickerDialogConfig::jsonFilePicker(std::optional<QString> initialDirectory) {
  return filePicker(std::vector<QString>{"json"}, "Select JSON File", std::move(initialDirectory));
}

namespace file_picker_rules {

QString extensionInfoText(const FilePickerDialogConfig& config) {
  if (!config.showsExtensionInfo()) return {};
  QStringList dotted;
  for (const auto& ext : *config.allowedExtensions) dotted << "." + ext;
  const QString list = dotted.join(", ");
  if (config.mode == FilePickerMode::selectFile) return "Showing: " + list + " files";
  return "Allowed extensions: " + list;
}

QString confirmLabel(FilePickerMode mode) { return mode == FilePickerMode::saveFile ? "Save" : "Select"; }

QString emptyListText(FilePickerMode mode) {
  return mode == FilePickerMode::selectFile ? "No items found" : "No directories found";
}

QString currentFolderText(const QString& currentPath) { return currentPath.isEmpty() ? "Loading..." : currentPath; }

bool isAcceptableFileName(const QString& fileName) {
  // Trimmed just as joinSavePath() trims, so the name checked is the name used, and a padded .. is
  // refused too.
  const QString name = fileName.trimmed();
  if (name.isEmpty() || name == "." || name == "..") return false;
  return !name.contains('/') && !name.contains('\\');
}

bool canConfirm(FilePickerMode mode, const BrowsingSnapshot& browsing, const QString& fileName) {
  // Comes before the mode cases, so even a directory pick needs a finished, error-free listing
  // with a known path.
  if (browsing.isLoading || browsing.hasError || browsing.currentPath.isEmpty()) return false;
  switch (mode) {
    case FilePickerMode::selectFile:
      return browsing.selectedFilePath.has_value();
    case FilePickerMode::saveFile:
      return isAcceptableFileName(fileName);
    case FilePickerMode::selectDirectory:
      return true;
  }
  return false;
}

QString joinSavePath(const QString& currentPath, const QString& fileName) {
  // C:\logs with fw.bin gives C:\logs\fw.bin, and /tmp gives /tmp/fw.bin.
  const QString separator = currentPath.contains('\\') ? "\\" : "/";
  return currentPath + separator + fileName.trimmed();
}

std::optional<QString> result(FilePickerMode mode, const BrowsingSnapshot& browsing, const QString& fileName) {
  // Past this gate the current path is not empty, selectFile has its selection and saveFile has an
  // acceptable name, so the cases below need no checks of their own.
  if (!canConfirm(mode, browsing, fileName)) return std::nullopt;
  switch (mode) {
    case FilePickerMode::selectDirectory:
      return browsing.currentPath;
    case FilePickerMode::selectFile:
      return browsing.selectedFilePath;
    case FilePickerMode::saveFile:
      return joinSavePath(browsing.currentPath, fileName);
  }
  return std::nullopt;
}

QString homeFolder() {
  // An unset variable reads as an empty string, so unset and set-but-empty both move on to the
  // next name.
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty()) return value;
  }
  return "/";
}

QString browseStartFolder(const QString& text) {
  const QString path = text.trimmed();
  if (path.isEmpty()) return homeFolder();
  const QFileInfo info(path);
  // isFile() is false for a missing path, so a new name such as /data/new.bin falls through to the
  // parent check.
  if (info.isFile()) return info.absolutePath();
  const QFileInfo parent(PlatformPaths::parentOf(path));
  // The text of an existing folder also ends here, so browsing opens one level above it.
  if (parent.isDir()) return parent.filePath();
  return homeFolder();
}

}  // namespace file_picker_rules

}  // namespace kv
