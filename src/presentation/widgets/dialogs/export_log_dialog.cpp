/*
 * Packs the log files into a zip archive in a folder the user picks. Opening the dialog fills in
 * default values and starts listing the log folder; Export stays off until that yields files.
 * Listing and writing run on pool threads through runFileWork(), and the coroutines waiting for
 * them test a QPointer on return, because the dialog may be gone by then. setExporting() marks the
 * start and end of a run, and refreshControls() turns the current flags, texts and files into
 * button handlers.
 */
#include "presentation/widgets/dialogs/export_log_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/platform/bounded_file_work.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/app_logger.h"
#include "core/utils/platform_paths.h"
#include "presentation/controllers/log_archive_exporter.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/dialogs/dialog_text_field.h"
#include "presentation/widgets/dialogs/file_picker_dialog.h"

namespace kv {

namespace {

constexpr const char* kTag = "ExportLogDialog";
constexpr int kShownNames = 3;
constexpr int kExportLabelWidth = 100;

// Carries the end of the job back from the pool thread: a set result means success, otherwise
// error holds the reason.
struct ExportOutcome {
  std::optional<LogArchiveResult> result;
  QString error;
};

// The log files in the folder, or none when it is missing; blocks on the file system.
std::optional<std::vector<QString>> logFilesIn(const QString& folder) {
  // nullopt stands for a missing folder and an empty list for a folder without logs;
  // findLogFiles() logs a warning only for the first.
  if (!QFileInfo(folder).isDir()) return std::nullopt;
  return LogArchiveExporter::findLogFiles(folder);
}

// Fills only the functions the caller left empty, so a single step such as the clock can be
// replaced. The dialog calls these functions without testing them, so it must get its environment
// through here.
ExportLogDialog::Environment withDefaults(ExportLogDialog::Environment env) {
  if (!env.documentsFolder)
    env.documentsFolder = [] { return PlatformPaths::getApplicationDocumentsDirectoryWithFallback(); };
  if (!env.logFolder) env.logFolder = [] { return PlatformPaths::getLogDirectoryPath(); };
  if (!env.now) env.now = [] { return QDateTime::currentDateTime(); };
  if (!env.pickFolder) {
    env.pickFolder = [](QWidget* context, std::optional<QString> start) {
      return FilePickerDialogFactory::showDirectoryPicker(context, std::move(start));
    };
  }
  if (!env.flushLog) env.flushLog = [] { AppLogger::instance().flush(); };
  if (!env.writeArchive) env.writeArchive = LogArchiveExporter::writeArchive;
  return env;
}

// Rethrows to learn the type: an Exception gives its own message, anything else goes through
// errorText().
QString messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return QString::fromStdString(e.message());
  } catch (...) {
    return QString::fromStdString(errorText(error));
  }
}

}  // namespace

ExportLogDialog::ExportLogDialog(QWidget* context, Environment environment)
    : SettingsDialog(context, "Export Log Files", kWidth), env_(withDefaults(std::move(environment))) {
  // The found files.
  fileBox_ = new QWidget(panel());
  fileBox_->setObjectName("logFileBox");
  fileBox_->setAttribute(Qt::WA_StyledBackground);
  auto* box = new QVBoxLayout(fileBox_);
  box->setContentsMargins(12, 12, 12, 12);
  box->setSpacing(6);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new SvgIcon("folder", theme().primaryColor, QSizeF(20, 20), fileBox_));
  count_ = new QLabel(fileBox_);
  header->addWidget(count_, 1);
  box->addLayout(header);
  fileLines_ = new QVBoxLayout;
  fileLines_->setSpacing(4);
  box->addLayout(fileLines_);
  content()->addWidget(fileBox_);

  // Location and file name.
  auto* locationRow = new QHBoxLayout;
  locationRow->setSpacing(12);
  auto* locationLabel = new QLabel("Location", panel());
  // Kept so that applyTheme() can recolour the row labels later.
  rowLabels_.push_back(locationLabel);
  locationLabel->setFixedWidth(kExportLabelWidth);
  locationRow->addWidget(locationLabel);
  location_ = new DialogTextField("Select export location", panel());
  locationRow->addWidget(location_, 1);
  QPointer<ExportLogDialog> self(this);
  // Made without a handler, like Cancel and Export below; refreshControls() installs the handlers
  // that fit the current state.
  browse_ = ButtonFactory::createThemedTextButton(nullptr, "Browse", ButtonFactory::TextOptions{.height = 35}, panel());
  locationRow->addWidget(browse_);
  content()->addLayout(locationRow);

  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(12);
  auto* nameLabel = new QLabel("File Name", panel());
  rowLabels_.push_back(nameLabel);
  nameLabel->setFixedWidth(kExportLabelWidth);
  nameRow->addWidget(nameLabel);
  fileName_ = new DialogTextField("Enter file name (with .zip extension)", panel());
  nameRow->addWidget(fileName_, 1);
  content()->addLayout(nameRow);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addStretch(1);
  cancel_ = ButtonFactory::createMediumThemedTextButton(nullptr, "Cancel", panel());
  export_ = ButtonFactory::createThemedTextButton(
      nullptr, "Export", ButtonFactory::TextOptions{.fontSize = 15, .height = 45, .width = 120}, panel());
  buttons->addWidget(cancel_);
  buttons->addWidget(export_);
  setMainButton(export_);
  content()->addSpacing(8);
  content()->addLayout(buttons);

  // Defaults and the file list, taken as the dialog opens.
  const LogExportDefaults defaults = LogArchiveExporter::defaultValues(env_.documentsFolder, env_.now());
  // An empty location is only logged. The dialog still opens, with Export off because
  // refreshControls() requires a location.
  if (defaults.location.isEmpty()) devLogError("Error initializing default values", kTag);
  location_->setText(defaults.location);
  fileName_->setText(defaults.fileName);
  // Needs the widgets above to exist. It also draws the file list, which at this point shows a
  // count of 0 and the line for no files.
  applyTheme(theme());
  refreshControls();
  // Comes last because the coroutine runs at once up to its first wait and already uses members of
  // the dialog.
  spawn(findLogFiles(self));
}

QCoro::Task<> ExportLogDialog::show(QWidget* context, Environment environment) {
  co_await openAndWait(new ExportLogDialog(context, std::move(environment)));
}

// Up to the first wait the dialog surely exists, so self is used directly; after it, each use is
// guarded.
QCoro::Task<> ExportLogDialog::findLogFiles(QPointer<ExportLogDialog> self) {
  QString folder;
  try {
    // If this throws, the folder stays empty and the next check ends the search.
    folder = self->env_.logFolder();
  } catch (...) {
    devLogError("Error getting log directory path", kTag, errorText(std::current_exception()));
  }
  if (folder.isEmpty()) {
    devLogWarning("Log directory not found or does not exist", kTag);
    // No rebuild is needed here: the constructor has already drawn the list for no files.
    self->findingLogFiles_ = false;
    co_return;
  }
  try {
    // Listed on a pool thread: the log folder may be on a file system that does not answer.
    auto listing = runFileWork(folder, [folder] { return logFilesIn(folder); });
    const FileWorkResult<std::optional<std::vector<QString>>> listed = co_await std::move(listing);
    if (listed.isLeft()) {
      devLogError("Error finding log files", kTag, listed.leftValue().message());
      // Kept for the user, so that an unreadable folder is not presented as an empty one.
      if (self) self->logFolderProblem_ = QString::fromStdString(listed.leftValue().message());
    } else if (!listed.rightValue()) {
      devLogWarning("Log directory not found or does not exist", kTag);
    } else {
      const std::vector<QString> files = *listed.rightValue();
      devLogInfo("Found " + std::to_string(files.size()) + " log files to export", kTag);
      if (self) self->logFiles_ = files;
    }
  } catch (...) {
    devLogError("Error finding log files", kTag, errorText(std::current_exception()));
  }
  // Success, failure and exception all arrive here, so the searching flag is cleared and the list
  // redrawn in each case.
  if (!self) co_return;
  self->findingLogFiles_ = false;
  self->rebuildFileList();
  self->refreshControls();
}

// Clears the old lines and draws the current state. Widgets go through deleteLater(), which may be
// called twice on one object, as happens to the labels met again in the loop below.
void ExportLogDialog::rebuildFileList() {
  for (QLabel* label : lineLabels_) label->deleteLater();
  lineLabels_.clear();
  // takeAt() hands the item over, so it must be deleted here. A row's widgets are removed first,
  // since deleting a layout does not delete the widgets it arranged.
  while (QLayoutItem* item = fileLines_->takeAt(0)) {
    if (item->layout()) {
      while (QLayoutItem* inner = item->layout()->takeAt(0)) {
        if (inner->widget()) inner->widget()->deleteLater();
        delete inner;
      }
    }
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  count_->setText("Log Files Found: " + QString::number(logFiles_.size()));
  const QColor primary = theme().primaryColor;
  auto addLine = [&](const QString& icon, const QColor& color, const QString& text) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    if (!icon.isEmpty()) row->addWidget(new SvgIcon(icon, color, QSizeF(16, 16), fileBox_));
    auto* label = dialogLabel(text, 13, 500, color, fileBox_);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    lineLabels_.push_back(label);
    fileLines_->addLayout(row);
  };
  // The folder problem is shown only when there are no files to list.
  if (logFiles_.empty() && !logFolderProblem_.isEmpty()) {
    addLine("warning", argb(colors::kAccentOrange), "The log folder could not be read: " + logFolderProblem_);
    return;
  }
  if (logFiles_.empty()) {
    addLine("warning", argb(colors::kAccentOrange), "No log files found in the log directory.");
    return;
  }
  const int count = static_cast<int>(logFiles_.size());
  // Five files give three names and then "... and 2 more files"; exactly three give no closing
  // line.
  for (int i = 0; i < std::min(count, kShownNames); ++i) {
    const QString& path = logFiles_[static_cast<size_t>(i)];
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole text; "/logs/a.log"
    // becomes "a.log".
    addLine("document", primary, path.mid(path.lastIndexOf('/') + 1));
  }
  if (count > kShownNames)
    addLine(QString(), primary, "... and " + QString::number(count - kShownNames) + " more files");
}

// Reads the labels on display, not logFiles_, so warnings and the closing count line are included.
std::vector<QString> ExportLogDialog::listedLines() const {
  std::vector<QString> lines;
  for (QLabel* label : lineLabels_) lines.push_back(label->text());
  return lines;
}

void ExportLogDialog::applyTheme(const ThemeColors& theme) {
  // The labels and the list styled below are made after the file box, so without it there is
  // nothing to style.
  if (!fileBox_) return;
  fileBox_->setStyleSheet(QString("#logFileBox { background-color: %1; border: 1px solid %2; border-radius: 8px; }")
                              .arg(styleSheetColor(withOpacity(theme.primaryColor, 0.06)),
                                   styleSheetColor(withOpacity(theme.primaryColor, 0.3))));
  applyTextStyle(count_, TextStyle{15, 700, theme.primaryColor});
  for (QLabel* label : rowLabels_) applyTextStyle(label, TextStyle{15, 600, theme.primaryColor});
  // A line gets its colour when it is made, so a new theme means building the list again.
  rebuildFileList();
}

// Sets handlers, editability and button text from the present state. It must run again after a
// change to the export flags or the file list, or after code replaces the location.
void ExportLogDialog::refreshControls() {
  QPointer<ExportLogDialog> self(this);
  const bool idle = !exporting_;
  // An export that waits on a file system may be left behind; it still writes its archive if the
  // file system answers, as after a click outside.
  const bool closable = idle || exportWaiting_;
  location_->setEditable(idle);
  fileName_->setEditable(idle);
  browse_->setOnPressed(idle ? std::function<void()>([self] { spawn(browse(self)); }) : nullptr);
  const auto leave = [self] {
    if (!self) return;
    if (self->exporting_) {
      devLogWarning("Export dialog closed while the export waits", kTag);
      // exportTask() shares this flag, so it can still learn that the user left once the dialog
      // itself is gone.
      if (self->exportLeft_) *self->exportLeft_ = true;
    }
    self->closeDialog();
  };
  cancel_->setOnPressed(closable ? std::function<void()>(leave) : nullptr);
  if (closeButton()) {
    closeButton()->setOnPressed(leave);
    // The close button is blocked only between the start of an export and the moment it counts as
    // waiting.
    closeButton()->setIsDisabled(!closable);
  }
  export_->setButtonText(exporting_ ? "Exporting..." : "Export");
  // Text is trimmed first, so a name made of spaces counts as missing. Until the listing brings
  // files, Export has no handler.
  const bool ready =
      idle && !location_->text().trimmed().isEmpty() && !fileName_->text().trimmed().isEmpty() && !logFiles_.empty();
  export_->setOnPressed(ready ? std::function<void()>([self] {
    if (self) self->startExport();
  })
                              : nullptr);
}

// Starts or ends a run. Either way the waiting flag is reset, so a new export is first shown as
// not closable.
void ExportLogDialog::setExporting(bool exporting) {
  exporting_ = exporting;
  exportWaiting_ = false;
  if (exporting) {
    // A fresh flag for each run; a task keeps its own copy of the pointer, so later runs cannot
    // change what it sees.
    exportLeft_ = std::make_shared<bool>(false);
    // The number ties the timer to its run. If run 1 fails and run 2 starts before the first timer
    // fires, that timer finds 2 instead of 1 and does nothing.
    const int run = ++exportRun_;
    QPointer<ExportLogDialog> self(this);
    QTimer::singleShot(env_.cancelWaitingExportAfterMs.value_or(kCancelWaitingExportAfterMs), this, [self, run] {
      if (!self || !self->exporting_ || self->exportRun_ != run) return;
      self->exportWaiting_ = true;
      self->refreshControls();
    });
  }
  refreshControls();
}

QCoro::Task<> ExportLogDialog::browse(QPointer<ExportLogDialog> self) {
  if (!self || self->exporting_) co_return;
  const QString current = self->location_->text().trimmed();
  // Copied into the coroutine so that the function outlives the dialog if it is closed while the
  // picker is open.
  auto pick = self->env_.pickFolder;
  std::optional<QString> start;
  // A blank location passes nullopt and leaves the start folder to the picker.
  if (!current.isEmpty()) start = current;
  std::optional<QString> chosen = co_await pick(self, std::move(start));
  if (!self || !chosen || chosen->isEmpty()) co_return;
  self->location_->setText(*chosen);
  // The location is one of the conditions for Export, so the controls are worked out again.
  self->refreshControls();
}

void ExportLogDialog::startExport() {
  // Export has no handler during a run; this covers other callers.
  if (exporting_) return;
  spawn(exportTask(QPointer<ExportLogDialog>(this)));
}

QCoro::Task<> ExportLogDialog::exportTask(QPointer<ExportLogDialog> self) {
  try {
    if (self->logFiles_.empty()) {
      SnackbarService::showError(self, "No log files found to export");
      co_return;
    }
    const QString folder = self->location_->text().trimmed();
    const QString name = self->fileName_->text().trimmed();
    if (folder.isEmpty() || name.isEmpty()) co_return;
    // Comes after the checks, so their early returns leave the controls as they were.
    self->setExporting(true);
    // An export left with Cancel or the close button tells its end on the window.
    const std::shared_ptr<bool> left = self->exportLeft_;
    // Taken while the dialog exists, since the window cannot be asked for through it later. The
    // QPointer covers the window closing too.
    const QPointer<QWidget> page(self->window());
    // Picks where the closing message appears: on the dialog while it exists, on the window if the
    // user left by Cancel or the close button, and otherwise on no widget.
    const auto shownOn = [&]() -> QWidget* {
      if (self) return self;
      return *left ? page.data() : nullptr;
    };

    // The archive holds the latest lines: the queued entries are written first.
    self->env_.flushLog();
    // The job works on copies of the list, the function and the texts, so the pool thread does not
    // touch the dialog.
    const std::vector<QString> files = self->logFiles_;
    auto write = self->env_.writeArchive;
    // Read, packed and written on a pool thread, with a time limit: the chosen folder may be on a
    // file system that does not answer.
    const QString target = (folder.endsWith('/') ? folder : folder + "/") + LogArchiveExporter::archiveFileName(name);
    auto job = runFileWork(
        target,
        [write, files, folder, name]() {
          ExportOutcome outcome;
          // Caught on the pool thread, so the writer's own message reaches the user as part of the
          // outcome.
          try {
            outcome.result = write(files, folder, name);
          } catch (...) {
            outcome.error = messageOf(std::current_exception());
          }
          return outcome;
        },
        kLongFileWorkLimitMs);
    const FileWorkResult<ExportOutcome> finished = co_await std::move(job);
    ExportOutcome outcome;
    if (finished.isLeft()) {
      outcome.error = QString::fromStdString(finished.leftValue().message());
    } else {
      outcome = finished.rightValue();
    }

    if (outcome.result) {
      for (const QString& entry : outcome.result->entryNames) {
        devLogInfo("Added log file to archive: " + entry.toStdString(), kTag);
      }
      const QString& path = outcome.result->path;
      const QString written = path.mid(path.lastIndexOf('/') + 1);
      devLogInfo(
          "Created zip archive: " + written.toStdString() + " (" + std::to_string(outcome.result->bytes) + " bytes)",
          kTag);
      // Counts the entries in the archive, not the files requested, so the message tells what was
      // packed.
      const int count = static_cast<int>(outcome.result->entryNames.size());
      const QString writtenFolder = path.left(path.lastIndexOf('/'));
      // Shown before self is tested, because an export that was left behind still reports its
      // success.
      SnackbarService::showSuccess(shownOn(), "Successfully exported " + QString::number(count) + " log file" +
                                                  (count >= 2 ? "s" : "") + " as " + written + " to: " + writtenFolder);
      if (!self) co_return;
      // The run is ended before the dialog closes, so its controls are no longer in the exporting
      // state.
      self->setExporting(false);
      self->closeDialog();
      co_return;
    }
    devLogError("Export failed", kTag, outcome.error.toStdString());
    SnackbarService::showError(shownOn(), "Export failed: " + outcome.error);
    if (!self) co_return;
    // After a failure the dialog stays open with its controls back, so the user can change the
    // folder and try again.
    self->setExporting(false);
  } catch (...) {
    if (!self) co_return;
    SnackbarService::showError(self,
                               "Error during export: " + QString::fromStdString(errorText(std::current_exception())));
    // Covers a throw after the run began, such as from the flush; without this the controls would
    // stay locked.
    self->setExporting(false);
  }
}

}  // namespace kv
