#pragma once

// The "File" section's panel: the media folder, profile files, log files and options.

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "features/capture_tools/presentation/providers/image_capture_provider.h"
#include "presentation/controllers/main_camera_access.h"
#include "presentation/controllers/profile_importer.h"

namespace kv {

class ThemedTextButton;

class FileContent : public QWidget {
  Q_OBJECT
 public:
  // The rows' width; a narrower panel makes them as wide as itself.
  static constexpr int kButtonWidth = 580;
  static constexpr int kButtonHeight = 60;

  // What the panel reaches outside itself; every field left empty gets the application's own.
  struct Environment {
    std::function<ImageCaptureAsyncState()> captureState;
    // Lets the user choose the media folder, then moves the video folder along.
    std::function<QCoro::Task<>(QWidget* context)> chooseMediaFolder;
    // Hands a folder address to the desktop; false when it cannot be opened.
    std::function<bool(const QUrl&)> openUrl;
    std::function<QString()> documentsFolder;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, std::optional<QString> start)> pickProfileFile;
    std::shared_ptr<ProfileImporter> importer;
    std::function<QCoro::Task<>(QWidget* context)> showExportProfile;
    std::function<QCoro::Task<>(QWidget* context)> showExportLog;
    std::function<QCoro::Task<>(QWidget* context)> showOptions;
  };

  explicit FileContent(QWidget* parent = nullptr) : FileContent(Environment{}, parent) {}
  explicit FileContent(Environment environment, QWidget* parent = nullptr);
  ~FileContent() override;

  // The default export-profile dialog (installed by the profile views).
  static void setExportProfileOpener(std::function<QCoro::Task<>(QWidget* context)> opener);

  ThemedTextButton* openFolderButton() const { return openFolder_; }  // null in the embedded-Linux build
  ThemedTextButton* chooseFolderButton() const { return chooseFolder_; }
  ThemedTextButton* importButton() const { return import_; }
  ThemedTextButton* exportProfileButton() const { return exportProfile_; }
  ThemedTextButton* exportLogButton() const { return exportLog_; }
  ThemedTextButton* optionsButton() const { return options_; }
  std::vector<ThemedTextButton*> buttons() const;

  // The button actions.
  void openMediaFolder();
  QCoro::Task<> importProfile();

 private:
  void refresh();
  std::optional<CameraEntity> initialisedCamera() const;
  static QCoro::Task<> runDialog(QPointer<FileContent> self, std::function<QCoro::Task<>(QWidget*)> opener);

  Environment env_;
  MainCameraAccess access_;
  std::shared_ptr<void> subscription_;

  ThemedTextButton* openFolder_ = nullptr;
  ThemedTextButton* chooseFolder_ = nullptr;
  ThemedTextButton* import_ = nullptr;
  ThemedTextButton* exportProfile_ = nullptr;
  ThemedTextButton* exportLog_ = nullptr;
  ThemedTextButton* options_ = nullptr;
};

}  // namespace kv
