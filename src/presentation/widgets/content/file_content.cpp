/*
 * Builds a column of text buttons and ties each one to an action taken from a replaceable set of
 * functions. The folder and log actions are connected once in the constructor, while import,
 * profile export and options are connected anew in refresh(), which runs on camera notifications
 * and gives them an action only while an initialised camera exists. Dialogs and the import run as
 * detached coroutines that hold a QPointer to the panel, since the panel can be destroyed while
 * one of them waits. Failures in opening the media folder or importing a profile appear as snack
 * bars.
 */
#include "presentation/widgets/content/file_content.h"

#include <QVBoxLayout>

#include "core/platform/async.h"
#include "core/platform/prefixed_message.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/platform_paths.h"
#include "core/utils/platform_utils.h"
#include "features/camera_management/presentation/widgets/camera_selection_source.h"
#include "features/capture_tools/presentation/providers/video_recording_provider.h"
#include "features/capture_tools/presentation/widgets/media_directory_picker.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/dialogs/export_log_dialog.h"
#include "presentation/widgets/dialogs/file_picker_dialog.h"
#include "presentation/widgets/dialogs/options_dialog.h"

namespace kv {

namespace {

constexpr const char* kTag = "FileContent";

// A function-local static is built on first use, so the opener can be installed or read during
// start-up whatever the initialisation order. It stays empty until one is installed.
std::function<QCoro::Task<>(QWidget*)>& exportProfileOpener() {
  static std::function<QCoro::Task<>(QWidget*)> opener;
  return opener;
}

// The sync is awaited after the chooser has finished, so it works with the directory as the
// chooser left it. It runs after a cancelled choice too, because the chooser's result is not
// looked at.
QCoro::Task<> chooseAndSyncMediaFolder(QWidget* context) {
  co_await browseMediaDirectory(context);
  auto recording = ProviderContainer::root().read(videoRecordingProvider);
  co_await recording->syncDirectoryWithCapture();
}

// Fills only the fields left empty, so a caller can replace one function and keep the defaults for
// the others. The importer and the export opener may still be empty afterwards; refresh() then
// gives their buttons no action.
FileContent::Environment withDefaults(FileContent::Environment env) {
  if (!env.captureState) {
    env.captureState = [] { return ProviderContainer::root().read(imageCaptureProvider)->state(); };
  }
  if (!env.chooseMediaFolder) env.chooseMediaFolder = chooseAndSyncMediaFolder;
  if (!env.openUrl) env.openUrl = [](const QUrl& url) { return UrlOpener::open(url); };
  if (!env.documentsFolder)
    env.documentsFolder = [] { return PlatformPaths::getApplicationDocumentsDirectoryWithFallback(); };
  if (!env.pickProfileFile) env.pickProfileFile = FilePickerDialogFactory::showJsonFilePicker;
  if (!env.importer) env.importer = ProfileImporter::installed();
  // This copies the opener as it is now. A panel built before one is installed keeps an empty
  // function.
  if (!env.showExportProfile) env.showExportProfile = exportProfileOpener();
  if (!env.showExportLog) env.showExportLog = [](QWidget* context) { return ExportLogDialog::show(context); };
  if (!env.showOptions) env.showOptions = OptionsDialog::show;
  return env;
}

QString quoted(const QString& name) { return "\"" + name + "\""; }

}  // namespace

// Takes effect for panels built later, because each panel copies the opener into its environment
// at construction.
void FileContent::setExportProfileOpener(std::function<QCoro::Task<>(QWidget*)> opener) {
  exportProfileOpener() = std::move(opener);
}

FileContent::FileContent(Environment environment, QWidget* parent)
    : QWidget(parent), env_(withDefaults(std::move(environment))) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto make = [this, column](const QString& text, FontIcon icon) {
    ButtonFactory::TextOptions options;
    options.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    options.fontSize = 15;
    options.height = kButtonHeight;
    options.width = kButtonWidth;
    options.isBackgroundTransparent = true;
    options.leadingIcon = icon;
    auto* button = ButtonFactory::createThemedTextButton(nullptr, text, options, this);
    // 580 wide at most: in a narrower column a row takes the column's width, so that it shows whole
    // with its focus mark.
    button->setMinimumWidth(0);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(button);
    return button;
  };
  // The pointer stays null in the embedded-Linux build, so the code below and buttons() test it
  // before use.
  if (!PlatformUtils::isElinuxBuild()) openFolder_ = make("Open Image/Video Folder", FontIcon::image);
  chooseFolder_ = make("Choose Image/Video save location", FontIcon::folderOpen);
  import_ = make("Import Profile", FontIcon::download);
  exportProfile_ = make("Export Profile", FontIcon::upload);
  exportLog_ = make("Export Log File", FontIcon::description);
  options_ = make("Options", FontIcon::settings);
  column->addStretch(1);

  // The handlers capture a QPointer instead of this; it turns null when the panel is destroyed,
  // and a late call then does nothing.
  QPointer<FileContent> self(this);
  if (openFolder_) {
    openFolder_->setOnPressed([self] {
      if (self) self->openMediaFolder();
    });
  }
  chooseFolder_->setOnPressed([self] {
    if (self) spawn(runDialog(self, self->env_.chooseMediaFolder));
  });
  exportLog_->setOnPressed([self] {
    if (self) spawn(runDialog(self, self->env_.showExportLog));
  });

  access_ = ProviderContainer::root().read(mainCameraAccessProvider);
  if (access_.listen) {
    subscription_ = access_.listen([self] {
      if (self) self->refresh();
    });
  }
  // Needed even with a listener: the three camera-dependent buttons have no action until the first
  // refresh.
  refresh();
}

// Lets go of the listener before the base class destroys the child buttons that refresh() uses.
FileContent::~FileContent() { subscription_.reset(); }

// Top to bottom as shown, leaving out the folder button where it was not built.
std::vector<ThemedTextButton*> FileContent::buttons() const {
  std::vector<ThemedTextButton*> all;
  for (ThemedTextButton* button : {openFolder_, chooseFolder_, import_, exportProfile_, exportLog_, options_}) {
    if (button) all.push_back(button);
  }
  return all;
}

// The value nests two optionals: the outer is empty when there is no data, the inner when there is
// data but no camera. Loading, an error, no camera and an uninitialised camera thus all give
// nullopt.
std::optional<CameraEntity> FileContent::initialisedCamera() const {
  const MainCameraValue value = access_.read ? access_.read() : MainCameraValue::data(std::nullopt);
  if (!value.hasData() || !value.valueOrNull() || !*value.valueOrNull()) return std::nullopt;
  const CameraEntity& camera = **value.valueOrNull();
  if (!camera.isInitialized()) return std::nullopt;
  return camera;
}

// Replaces the handlers on each call, so a button loses its action as soon as the camera is gone.
// Requires that the constructor has already made the buttons.
void FileContent::refresh() {
  const bool ready = initialisedCamera().has_value();
  QPointer<FileContent> self(this);
  import_->setOnPressed(ready && env_.importer ? std::function<void()>([self] {
    if (self) spawn(self->importProfile());
  })
                                               : nullptr);
  exportProfile_->setOnPressed(ready && env_.showExportProfile ? std::function<void()>([self] {
    if (self) spawn(runDialog(self, self->env_.showExportProfile));
  })
                                                               : nullptr);
  options_->setOnPressed(ready ? std::function<void()>([self] {
    if (self) spawn(runDialog(self, self->env_.showOptions));
  })
                               : nullptr);
}

// Static, with parameters by value, so the coroutine frame owns its own copy of the opener. The
// panel and its environment can then go away while the dialog is still open.
QCoro::Task<> FileContent::runDialog(QPointer<FileContent> self, std::function<QCoro::Task<>(QWidget*)> opener) {
  if (!self || !opener) co_return;
  co_await opener(self);
}

// Three cases: a loaded capture state gives its current directory; a loaded but empty state gives
// no folder and ends in the error message; any other state falls back to the Pictures folder
// beside the documents folder, so /home/kv/Documents leads to /home/kv/Pictures.
void FileContent::openMediaFolder() {
  try {
    std::optional<QString> folder;
    const ImageCaptureAsyncState state = env_.captureState();
    if (state.hasData()) {
      if (state.valueOrNull()) folder = QString::fromStdString(state.valueOrNull()->currentDirectory);
    } else {
      folder = PlatformPaths::parentOf(env_.documentsFolder()) + "/Pictures";
    }
    if (!folder || folder->isEmpty()) {
      SnackbarService::showError(this, "Could not determine image folder location");
      return;
    }
    // fromLocalFile escapes the path; parsed as a plain address, a folder name containing # would
    // be cut off there.
    const QUrl url = QUrl::fromLocalFile(*folder);
    if (!env_.openUrl(url)) SnackbarService::showError(this, "Cannot open image folder");
  } catch (...) {
    SnackbarService::showError(
        this, "Error opening image folder: " + QString::fromStdString(errorText(std::current_exception())));
  }
}

QCoro::Task<> FileContent::importProfile() {
  QPointer<FileContent> self(this);
  try {
    const QString documents = env_.documentsFolder();
    // Local copies live in the coroutine frame, so the picker and the importer outlast the panel
    // if it is destroyed during a wait.
    auto pick = env_.pickProfileFile;
    auto importer = env_.importer;
    if (!importer) co_return;
    const std::optional<QString> path = co_await pick(this, documents);
    // A cancelled picker ends quietly, without a message.
    if (!self || !path || path->isEmpty()) co_return;
    // The camera is looked up after the picker closes, because it may have changed or gone while
    // the user was choosing.
    const std::optional<CameraEntity> camera = self->initialisedCamera();
    if (!camera) co_return;
    const ProfileImportOutcome outcome = co_await importer->importProfile(path->toStdString(), *camera);
    if (!self) co_return;
    switch (outcome.kind) {
      case ProfileImportOutcome::Kind::failed:
        SnackbarService::showError(self, withPrefixOnce("Failed to import profile: ", outcome.failure));
        break;
      case ProfileImportOutcome::Kind::activated:
        SnackbarService::showSuccess(self,
                                     "Profile " + quoted(outcome.profileName) + " imported and activated successfully");
        break;
      case ProfileImportOutcome::Kind::imported:
        SnackbarService::showSuccess(self, "Profile " + quoted(outcome.profileName) + " imported successfully");
        // The import itself succeeded here, so a failed activation is reported as a second message
        // after the success.
        if (outcome.activationFailure) SnackbarService::showError(self, *outcome.activationFailure);
        break;
    }
  } catch (...) {
    const QString text = "Error importing profile: " + QString::fromStdString(errorText(std::current_exception()));
    // Logged before the panel is tested, so the failure leaves a trace even when no panel remains
    // to show it.
    devLogError(text.toStdString(), kTag);
    if (self) SnackbarService::showError(self, text);
  }
}

}  // namespace kv
