#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "features/profile_management/domain/entities/profile_entity.h"
#include "features/profile_management/presentation/utils/profile_export_rules.h"
#include "presentation/widgets/dialogs/settings_dialog.h"

namespace kv {

class ActionButton;
class DialogTextField;
class ThemedTextButton;

// Asks where an exported profile goes: a folder (typed or picked) and a file name, filled from
// the documents folder (its nearest existing parent while it is missing, looked for off the
// window's thread) and the profile's name made safe. Gives none when cancelled or closed.
class SaveProfileDialog : public SettingsDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 650;

  // Every field left empty gets the application's own.
  struct Environment {
    // The documents folder; empty (or raising) when it cannot be determined.
    std::function<QString()> documentsFolder;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, std::optional<QString> start)> pickFolder;
  };

  SaveProfileDialog(QWidget* context, const ProfileEntity& profile, Environment environment = Environment());
  static QCoro::Task<std::optional<SaveProfileResult>> show(QWidget* context, ProfileEntity profile,
                                                            Environment environment = Environment());

  DialogTextField* locationField() const { return location_; }
  DialogTextField* fileNameField() const { return fileName_; }
  ActionButton* browseButton() const { return browse_; }
  ThemedTextButton* cancelButton() const { return cancel_; }
  ThemedTextButton* saveButton() const { return save_; }
  // The result once Save was pressed.
  const std::optional<SaveProfileResult>& result() const { return *result_; }
  // True once the fields were filled (or left to what the user typed meanwhile).
  bool isFilled() const { return filled_; }

 Q_SIGNALS:
  void filled();

 private:
  static QCoro::Task<> offerNearestFolder(QPointer<SaveProfileDialog> self, QString documents, QString profileName);
  // The fields' first texts: `folder` and the profile's safe name, or none and "profile.json".
  void fill(const QString& folder, const QString& profileName = QString());
  void refreshSave();
  void save();
  static QCoro::Task<> browse(QPointer<SaveProfileDialog> self);

  Environment env_;
  // Shared with show(), which reads it after the dialog has gone.
  std::shared_ptr<std::optional<SaveProfileResult>> result_ = std::make_shared<std::optional<SaveProfileResult>>();
  DialogTextField* location_ = nullptr;
  DialogTextField* fileName_ = nullptr;
  ActionButton* browse_ = nullptr;
  ThemedTextButton* cancel_ = nullptr;
  ThemedTextButton* save_ = nullptr;
  bool filled_ = false;
};

}  // namespace kv
