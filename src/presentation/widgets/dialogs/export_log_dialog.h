#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "presentation/controllers/log_archive_exporter.h"
#include "presentation/widgets/dialogs/settings_dialog.h"

class QLabel;
class QVBoxLayout;

namespace kv {

class DialogTextField;
class ThemedTextButton;

// Packs the log folder's log files into one ZIP archive at a folder and name the user chooses.
// Listing, reading and compressing run off the UI thread, each with a time limit; a click outside
// closes the dialog at any time and a running export still writes its archive. Cancel and the close
// button wait for a running export, unless it has waited longer than a quick export takes; an export
// left with them says on the window how it ended.
class ExportLogDialog : public SettingsDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 650;
  // How long an export runs before Cancel and the close button may leave it waiting.
  static constexpr int kCancelWaitingExportAfterMs = 2000;

  // Where the dialog finds things; every field left empty gets the application's own.
  struct Environment {
    std::function<QString()> documentsFolder;
    std::function<QString()> logFolder;
    std::function<QDateTime()> now;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, std::optional<QString> start)> pickFolder;
    // Writes the queued log entries to the log file.
    std::function<void()> flushLog;
    // Builds and writes the archive; called off the UI thread.
    std::function<LogArchiveResult(const std::vector<QString>& files, const QString& folder, const QString& name)>
        writeArchive;
    // Replaces kCancelWaitingExportAfterMs.
    std::optional<int> cancelWaitingExportAfterMs;
  };

  explicit ExportLogDialog(QWidget* context, Environment environment = Environment());

  static QCoro::Task<> show(QWidget* context, Environment environment = Environment());

  bool isExporting() const { return exporting_; }
  // True while an export has run longer than kCancelWaitingExportAfterMs.
  bool isExportWaiting() const { return exportWaiting_; }
  // True until the log folder was listed (or the listing failed).
  bool isFindingLogFiles() const { return findingLogFiles_; }
  const std::vector<QString>& logFiles() const { return logFiles_; }

  QLabel* countLabel() const { return count_; }
  // The shown file names, the "... and N more files" line, or the orange warning.
  std::vector<QString> listedLines() const;
  DialogTextField* locationField() const { return location_; }
  DialogTextField* fileNameField() const { return fileName_; }
  ThemedTextButton* browseButton() const { return browse_; }
  ThemedTextButton* cancelButton() const { return cancel_; }
  ThemedTextButton* exportButton() const { return export_; }

  // The Export button's action.
  void startExport();

 protected:
  void applyTheme(const ThemeColors& theme) override;

 private:
  static QCoro::Task<> findLogFiles(QPointer<ExportLogDialog> self);
  void rebuildFileList();
  void refreshControls();
  void setExporting(bool exporting);
  static QCoro::Task<> browse(QPointer<ExportLogDialog> self);
  static QCoro::Task<> exportTask(QPointer<ExportLogDialog> self);

  Environment env_;
  bool exporting_ = false;
  bool exportWaiting_ = false;
  int exportRun_ = 0;
  // Set when the running export was left with Cancel or the close button.
  std::shared_ptr<bool> exportLeft_;
  bool findingLogFiles_ = true;
  std::vector<QString> logFiles_;
  // Why the log folder could not be listed; shown in place of "No log files found".
  QString logFolderProblem_;

  QLabel* count_ = nullptr;
  QWidget* fileBox_ = nullptr;
  QVBoxLayout* fileLines_ = nullptr;
  std::vector<QLabel*> lineLabels_;
  DialogTextField* location_ = nullptr;
  DialogTextField* fileName_ = nullptr;
  ThemedTextButton* browse_ = nullptr;
  ThemedTextButton* cancel_ = nullptr;
  ThemedTextButton* export_ = nullptr;
  std::vector<QLabel*> rowLabels_;
};

}  // namespace kv
