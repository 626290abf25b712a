/*
 * Builds a modal form with a folder row, a file name row, and Cancel and Save, and hands the
 * answer back through a coroutine. The constructor wires the widgets and starts the search for a
 * first folder, which ends in fill(). Text changes run refreshSave(), which gives or takes away
 * Save's handler. save() writes the shared result and closes the dialog, after which show()
 * resumes and returns it. The coroutines hold a QPointer and test it after each wait, because the
 * dialog may be closed meanwhile.
 */
#include "features/profile_management/presentation/widgets/save_profile_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/platform/async.h"
#include "core/platform/bounded_file_work.h"
#include "core/utils/platform_paths.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/dialogs/dialog_text_field.h"
#include "presentation/widgets/dialogs/file_picker_dialog.h"

namespace kv {
namespace {

// Both rows use this one width, so their fields start at the same x position.
constexpr int kSaveLabelWidth = 100;

// Each field is checked on its own, so a caller can replace the picker and still get the real
// documents folder. Later code calls both functions without testing them.
SaveProfileDialog::Environment withDefaults(SaveProfileDialog::Environment env) {
  if (!env.documentsFolder) {
    env.documentsFolder = [] { return PlatformPaths::getApplicationDocumentsDirectoryWithFallback(); };
  }
  if (!env.pickFolder) {
    env.pickFolder = [](QWidget* context, std::optional<QString> start) {
      return FilePickerDialogFactory::showDirectoryPicker(context, std::move(start));
    };
  }
  return env;
}

// Runs inside the constructor, so a raised error is turned into an empty path there instead of
// aborting the dialog's construction.
QString documentsFolderOrEmpty(const std::function<QString()>& documentsFolder) {
  try {
    return documentsFolder();
  } catch (...) {
    return {};
  }
}

}  // namespace

SaveProfileDialog::SaveProfileDialog(QWidget* context, const ProfileEntity& profile, Environment environment)
    : SettingsDialog(context, "Save Profile", kWidth), env_(withDefaults(std::move(environment))) {
  QPointer<SaveProfileDialog> self(this);
  auto row = [&](const QString& label, QWidget* field, QWidget* trailing) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(12);
    auto* text = dialogLabel(label, 14, 500, theme().primaryColor, panel());
    text->setFixedWidth(kSaveLabelWidth);
    layout->addWidget(text);
    layout->addWidget(field, 1);
    if (trailing) layout->addWidget(trailing);
    content()->addLayout(layout);
  };
  location_ = new DialogTextField("Select a folder", panel());
  browse_ = ButtonFactory::createSvgActionButton(
      [self] { spawn(browse(self)); }, "more_horiz",
      ButtonFactory::SvgActionOptions{.height = 35, .iconSize = 24, .isBackgroundTransparent = true, .width = 35},
      panel());
  browse_->setIconColor(theme().primaryColor);
  row("Location", location_, browse_);
  fileName_ = new DialogTextField("Enter file name", panel());
  row("File Name", fileName_, nullptr);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addStretch(1);
  cancel_ = ButtonFactory::createMediumThemedTextButton(
      [self] {
        if (self) self->closeDialog();
      },
      "Cancel", panel());
  // Created without a handler; refreshSave() alone decides whether pressing it does anything.
  save_ = ButtonFactory::createMediumThemedTextButton(nullptr, "Save", panel());
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  setMainButton(save_);
  content()->addSpacing(8);
  content()->addLayout(buttons);

  connect(location_->lineEdit(), &QLineEdit::textChanged, this, [this] { refreshSave(); });
  connect(fileName_->lineEdit(), &QLineEdit::textChanged, this, [this] { refreshSave(); });
  // Both fields are still empty here, so Save starts with no handler.
  refreshSave();
  const QString documents = documentsFolderOrEmpty(env_.documentsFolder);
  if (documents.isEmpty()) {
    // Here filled() is emitted before the constructor returns, when nobody can be connected yet; a
    // caller has to check isFilled() before waiting for the signal.
    fill(QString());
  } else {
    spawn(offerNearestFolder(self, documents, QString::fromStdString(profile.profileName)));
  }
}

QCoro::Task<> SaveProfileDialog::offerNearestFolder(QPointer<SaveProfileDialog> self, QString documents,
                                                    QString profileName) {
  // The documents folder, or its nearest existing parent while it does not exist yet (a new home
  // has none): the folder offered is one the export can write into. Looked for off the window's
  // thread; a file system that does not answer offers no folder.
  auto looking = runFileWork(documents, [documents] { return PlatformPaths::nearestExistingDirectory(documents); });
  const FileWorkResult<QString> found = co_await std::move(looking);
  // The search may outlive the dialog, and this function is static so that it touches members only
  // through the checked pointer.
  if (!self) co_return;
  const QString folder = found.isRight() ? found.rightValue() : QString();
  self->fill(folder, profileName);
}

void SaveProfileDialog::fill(const QString& folder, const QString& profileName) {
  // Set before the signal, so a slot connected to filled() already sees isFilled() as true.
  filled_ = true;
  // What the user typed or picked meanwhile stays.
  if (location_->text().isEmpty()) location_->setText(folder);
  // Tested apart from the location, so a name typed early survives while the folder is still
  // filled in. With no folder, the name is "profile.json" even when a profile name was passed.
  if (fileName_->text().isEmpty()) {
    fileName_->setText(folder.isEmpty() ? QString("profile.json")
                                        : profile_export::safeFileName(profileName) + ".json");
  }
  Q_EMIT filled();
}

QCoro::Task<std::optional<SaveProfileResult>> SaveProfileDialog::show(QWidget* context, ProfileEntity profile,
                                                                      Environment environment) {
  auto* dialog = new SaveProfileDialog(context, profile, std::move(environment));
  // This copy of the shared pointer keeps the optional alive past the dialog. Only save() fills
  // it, so Cancel or closing the window yields none.
  const auto result = dialog->result_;
  co_await openAndWait(dialog);
  co_return *result;
}

void SaveProfileDialog::refreshSave() {
  // Text made only of spaces counts as empty, matching the trimming in save().
  const bool ready = !location_->text().trimmed().isEmpty() && !fileName_->text().trimmed().isEmpty();
  QPointer<SaveProfileDialog> self(this);
  save_->setOnPressed(ready ? std::function<void()>([self] {
    if (self) self->save();
  })
                            : std::function<void()>());
}

// Reads the fields again and trims them, so " a.json " is returned as "a.json". No extension is
// added: a typed "night" stays "night".
void SaveProfileDialog::save() {
  const QString directory = location_->text().trimmed();
  const QString fileName = fileName_->text().trimmed();
  if (directory.isEmpty() || fileName.isEmpty()) return;
  *result_ = SaveProfileResult{directory, fileName};
  // Closing comes after the result is stored, because it lets show() go on and read it.
  closeDialog();
}

QCoro::Task<> SaveProfileDialog::browse(QPointer<SaveProfileDialog> self) {
  if (!self) co_return;
  const QString current = self->location_->text();
  std::optional<QString> start;
  if (!current.isEmpty()) start = current;
  // Copied into the coroutine's frame, since env_ dies with the dialog while the picker's task may
  // still be using the callable.
  auto pick = self->env_.pickFolder;
  const std::optional<QString> chosen = co_await pick(self.data(), std::move(start));
  // A cancelled picker leaves the typed location as it was.
  if (!self || !chosen) co_return;
  self->location_->setText(*chosen);
}

}  // namespace kv
