#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <array>
#include <memory>

#include "core/platform/async.h"
#include "features/camera_management/presentation/widgets/camera_selection_source.h"
#include "presentation/widgets/dialogs/overlay_dialog.h"

class QLabel;

namespace kv {

class ActionButton;
class CameraDialogFrame;
class CameraSelectionButton;
class CornerLogo;
class DialogTitleBar;
class SvgLoadingIndicator;
class TickBox;

// The large start-up dialog in which the user picks the main camera: the discovered cameras as
// picture buttons, eight to a page, with page arrows and a "Don't show again" box. An empty or
// failed discovery replaces it with the no-camera dialog.
class CameraSelectionDialog : public OverlayDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 1200;
  static constexpr int kHeight = 800;

  explicit CameraSelectionDialog(QWidget* context, std::shared_ptr<CameraSelectionSource> source = nullptr);
  ~CameraSelectionDialog() override;

  // Opens the dialog; after its first frame it starts one discovery.
  void show();
  // Opens a dialog over `context` and completes when it closes.
  static QCoro::Task<> showModal(QWidget* context, std::shared_ptr<CameraSelectionSource> source = nullptr);
  // Completed once, when the dialog closes.
  Completer<void> completion() const { return completion_; }

  int currentPage() const { return currentPage_; }
  bool dontShowAgain() const { return dontShowAgain_; }
  // What the camera area shows: "loading", "message" or "grid".
  QString areaContent() const;
  QLabel* titleLabel() const { return title_; }
  QLabel* messageLabel() const { return message_; }
  DialogTitleBar* titleBar() const { return titleBar_; }
  ActionButton* backArrow() const { return back_; }
  ActionButton* nextArrow() const { return next_; }
  TickBox* dontShowAgainBox() const { return dontShowBox_; }
  CameraSelectionButton* slot(int index) const { return slots_.at(static_cast<size_t>(index)); }
  CameraDialogFrame* frame() const { return frame_; }

  void goToNextPage();
  void goToPreviousPage();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void rebuildTitleBar(bool reserveTrailingSpace);
  void showGrid(const std::vector<std::string>& entries);
  void layoutFrame(QSize size);
  void fitPanel();
  void onCameraSelected(int index);
  void onDontShowAgainChanged(bool checked);
  // Closes this dialog and opens the no-camera dialog, at most once.
  void scheduleReplacement();

  std::shared_ptr<CameraSelectionSource> source_;
  std::shared_ptr<void> discoveryWatch_;
  Completer<void> completion_;
  int currentPage_ = 0;
  bool dontShowAgain_ = false;
  bool replacing_ = false;
  bool pullBackScheduled_ = false;

  CameraDialogFrame* frame_ = nullptr;
  DialogTitleBar* titleBar_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* area_ = nullptr;
  SvgLoadingIndicator* spinner_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* grid_ = nullptr;
  std::array<CameraSelectionButton*, 8> slots_{};
  ActionButton* back_ = nullptr;
  ActionButton* next_ = nullptr;
  TickBox* dontShowBox_ = nullptr;
  CornerLogo* logo_ = nullptr;
};

}  // namespace kv
