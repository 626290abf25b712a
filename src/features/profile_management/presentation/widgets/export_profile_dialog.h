#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/platform/state/provider.h"
#include "features/profile_management/domain/entities/profile_entity.h"
#include "features/profile_management/presentation/utils/profile_export_rules.h"
#include "presentation/widgets/dialogs/settings_dialog.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"

class QLabel;

namespace kv {

class ThemedTextButton;

// Writes one of the main camera's profiles to a JSON file: the user picks the profile here and
// the folder and file name in the save dialog.
class ExportProfileDialog : public SettingsDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 570;

  struct Environment {
    // The store the dialog watches; the root container when empty.
    ProviderContainer* container = nullptr;
    // Asks where the profile goes (the save dialog when empty); none when cancelled.
    std::function<QCoro::Task<std::optional<SaveProfileResult>>(QWidget* context, ProfileEntity profile)>
        askSaveLocation;
  };

  explicit ExportProfileDialog(QWidget* context) : ExportProfileDialog(context, Environment{}) {}
  ExportProfileDialog(QWidget* context, Environment environment);
  ~ExportProfileDialog() override;
  static QCoro::Task<> show(QWidget* context) { return show(context, Environment{}); }
  static QCoro::Task<> show(QWidget* context, Environment environment);

  // The message shown instead of the dropdown, or none while the dropdown is shown.
  std::optional<QString> shownMessage() const;
  QLabel* messageLabel() const { return message_; }
  ThemedDropdown<int>* profileDropdown() const { return dropdown_; }
  ThemedTextButton* exportButton() const { return export_; }
  const std::optional<int>& chosenIndex() const { return chosen_; }
  bool isExporting() const { return exporting_; }

  // The dropdown's choice (ignored while exporting).
  void chooseProfile(int index);
  // The Export button's action.
  void startExport();

 private:
  void refresh();
  void setExporting(bool exporting);
  static QCoro::Task<> exportTask(QPointer<ExportProfileDialog> self);

  Environment env_;
  std::optional<int> chosen_;
  bool exporting_ = false;
  QWidget* messageBox_ = nullptr;
  QLabel* message_ = nullptr;
  ThemedDropdown<int>* dropdown_ = nullptr;
  ThemedTextButton* export_ = nullptr;
  std::shared_ptr<void> cameraSubscription_;
  ProviderSubscription profileSubscription_;
};

}  // namespace kv
