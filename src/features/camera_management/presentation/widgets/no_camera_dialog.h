#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>

#include "core/platform/async.h"
#include "features/camera_management/presentation/widgets/camera_selection_source.h"
#include "presentation/widgets/dialogs/overlay_dialog.h"

class QLabel;

namespace kv {

class ActionButton;
class CameraDialogFrame;
class CornerLogo;
class PreferenceStore;
class SvgIconWidget;

// Tells the user that no camera was found and waits: as soon as discovery reports cameras it
// closes itself and opens the camera selection dialog in its place.
class NoCameraDialog : public OverlayDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 500;
  // The preference that holds the help address, and its default.
  static constexpr const char* kHelpUrlKey = "camera_help_url";
  static constexpr const char* kDefaultHelpUrl = "https://www.kovira.com/support";

  explicit NoCameraDialog(QWidget* context, std::shared_ptr<CameraSelectionSource> source = nullptr);
  ~NoCameraDialog() override;

  // Opens the dialog over `context`; completes when it closes.
  static QCoro::Task<> show(QWidget* context, std::shared_ptr<CameraSelectionSource> source = nullptr);
  // Opens the dialog; after its first frame it starts one discovery.
  void open();
  Completer<void> completion() const { return completion_; }

  // The help address: the stored preference, else the default.
  static QString helpUrl();

  QLabel* titleLabel() const { return title_; }
  QLabel* messageLabel() const { return message_; }
  QLabel* helpLink() const { return link_; }
  ActionButton* closeButton() const { return close_; }
  CameraDialogFrame* frame() const { return frame_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onDiscoveryChanged();
  void launchHelpUrl();
  void layoutFrame(QSize size);

  std::shared_ptr<CameraSelectionSource> source_;
  std::shared_ptr<void> discoveryWatch_;
  Completer<void> completion_;
  bool replacing_ = false;

  CameraDialogFrame* frame_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* column_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* link_ = nullptr;
  ActionButton* close_ = nullptr;
  CornerLogo* logo_ = nullptr;
};

}  // namespace kv
