#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/platform/async.h"
#include "features/capture_tools/domain/usecases/directory_navigation/directory_item.h"
#include "presentation/models/file_picker_config.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/dialogs/overlay_dialog.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;

namespace kv {

class ActionButton;
class ElidedLabel;
class NotifierBase;
class PickerListing;
class ThemedTextButton;

// The browser a picker reads: the file browser of its extension list, or the folder browser.
struct PickerBrowser {
  std::function<file_picker_rules::BrowsingSnapshot()> snapshot;
  std::function<std::vector<DirectoryItem>()> items;
  std::function<std::optional<QString>()> error;
  std::function<void(QString)> navigateTo;
  // To the folder, or to its nearest existing parent when it does not exist.
  std::function<void(QString)> navigateToNearest;
  std::function<void()> navigateUp;
  std::function<void()> refresh;
  std::function<void(QString)> selectFile;  // file modes only
  std::function<bool()> isAtRoot;
  NotifierBase* notifier = nullptr;
  std::shared_ptr<void> keepAlive;

  // The browser of the root container for `config`'s mode.
  static PickerBrowser forConfig(const FilePickerDialogConfig& config);
};

// The in-application file, save and folder picker. Closes with the chosen path, or with
// nothing on Cancel, the close button or a click outside.
class UnifiedFilePickerDialog : public OverlayDialog {
  Q_OBJECT
 public:
  UnifiedFilePickerDialog(FilePickerDialogConfig config, PickerBrowser browser, QWidget* context);
  ~UnifiedFilePickerDialog() override;

  const FilePickerDialogConfig& config() const { return config_; }
  // Completed once, when the dialog closes.
  Completer<std::optional<QString>> completion() const { return completion_; }
  // Shows the dialog and, after its first frame, asks the browser for the initial folder (or its
  // nearest existing parent).
  void show();

  // Parts a person sees (for tests and callers).
  QLabel* titleLabel() const { return title_; }
  ElidedLabel* currentFolderLabel() const { return folderLabel_; }
  ActionButton* upButton() const { return upButton_; }
  ActionButton* closeButton() const { return closeButton_; }
  QLineEdit* fileNameField() const { return fileNameField_; }
  QLabel* extensionInfoLabel() const { return extensionInfo_; }
  QListWidget* itemList() const { return list_; }
  // The list box, the keyboard's stop for the listing.
  PickerListing* listing() const { return listing_; }
  QLabel* emptyLabel() const { return emptyLabel_; }
  QLabel* errorLabel() const { return errorLabel_; }
  // Why the last Select or Save could not be used (a folder gone or not writable); hidden otherwise.
  QLabel* problemLabel() const { return problemLabel_; }
  ThemedTextButton* retryButton() const { return retryButton_; }
  ThemedTextButton* cancelButton() const { return cancelButton_; }
  ThemedTextButton* confirmButton() const { return confirmButton_; }
  // Which list page is shown: "loading", "error", "empty" or "items".
  QString listPage() const;
  bool isConfirmEnabled() const;
  // True until the dialog has asked for its initial folder (or the user navigated first).
  bool initialNavigationPending() const { return initialPending_; }

 Q_SIGNALS:
  void finished(const std::optional<QString>& path);

 protected:
  void dismissed() override { finish(std::nullopt); }
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build();
  void applyTheme(const ThemeColors& theme);
  void refresh();
  void onItemClicked(QListWidgetItem* item);
  // Enter on a row of the listing.
  void onRowActivated(QListWidgetItem* item);
  // To the folder above, while the up button takes clicks.
  void goUp();
  // The main button: checks the chosen path off the window's thread, then closes with it or
  // says why it cannot be used.
  void confirm();
  static QCoro::Task<> checkAndFinish(QPointer<UnifiedFilePickerDialog> self, QString path);
  void showProblem(const QString& problem);
  void finish(std::optional<QString> path);

  FilePickerDialogConfig config_;
  PickerBrowser browser_;
  Completer<std::optional<QString>> completion_;
  ThemeColors theme_;
  bool finished_ = false;
  bool checking_ = false;
  QString problemFolder_;  // the folder shown when the problem was found
  bool initialPending_ = false;
  QString leftFolder_;  // the folder gone up from, until the folder above is listed

  QLabel* title_ = nullptr;
  ActionButton* closeButton_ = nullptr;
  QWidget* folderBox_ = nullptr;
  ElidedLabel* folderLabel_ = nullptr;
  ActionButton* upButton_ = nullptr;
  QLabel* fileNameLabel_ = nullptr;
  QLineEdit* fileNameField_ = nullptr;
  class FieldFrame* fileNameFrame_ = nullptr;
  QLabel* extensionInfo_ = nullptr;
  PickerListing* listing_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* emptyLabel_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QLabel* problemLabel_ = nullptr;
  ThemedTextButton* retryButton_ = nullptr;
  ThemedTextButton* cancelButton_ = nullptr;
  ThemedTextButton* confirmButton_ = nullptr;
};

// Opens the picker in its four presets; each completes with the chosen path or nothing.
class FilePickerDialogFactory {
 public:
  static QCoro::Task<std::optional<QString>> showFilePicker(QWidget* context,
                                                            std::optional<std::vector<QString>> allowedExtensions,
                                                            QString title, std::optional<QString> initialDirectory);
  static QCoro::Task<std::optional<QString>> showSaveFilePicker(QWidget* context,
                                                                std::optional<std::vector<QString>> allowedExtensions,
                                                                std::optional<QString> initialDirectory,
                                                                std::optional<QString> defaultFileName);
  static QCoro::Task<std::optional<QString>> showDirectoryPicker(QWidget* context,
                                                                 std::optional<QString> initialDirectory);
  static QCoro::Task<std::optional<QString>> showJsonFilePicker(QWidget* context,
                                                                std::optional<QString> initialDirectory);

  // Opens a picker without awaiting it.
  static UnifiedFilePickerDialog* open(QWidget* context, FilePickerDialogConfig config);
  static QCoro::Task<std::optional<QString>> show(QWidget* context, FilePickerDialogConfig config);
};

}  // namespace kv
