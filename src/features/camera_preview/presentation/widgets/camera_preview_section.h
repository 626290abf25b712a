#pragma once

#include <qcoro/qcorotask.h>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_preview/domain/utils/preview_geometry.h"
#include "features/camera_preview/presentation/providers/preview_sources.h"

class QHBoxLayout;

namespace kv {

class CameraTextureWidget;
class FpsDisplay;
class GridToggleButton;
class GridTypeSelector;
class StreamingOverlayButton;
class TextureManager;

// The main camera preview: the selected camera's picture in a black 16:9 area with the play and
// stop button over it, the frame rate and the current tab's controls under it. Reports
// snapshots and recordings, stops a recording whose camera goes away or stops streaming, and
// re-reads the camera's properties after a stream starts.
class CameraPreviewSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kOverlayHideMs = 3000;
  static constexpr const char* kLogTag = "CameraPreviewSection";
  // Runs `fire` once after `ms`; dropping the handle cancels it.
  using OneShotScheduler = std::function<std::shared_ptr<void>(int ms, std::function<void()> fire)>;

  // `textureManager` nullptr: the process-wide one.
  explicit CameraPreviewSection(QWidget* parent = nullptr, TextureManager* textureManager = nullptr);
  ~CameraPreviewSection() override;

  void setOverlayScheduler(OneShotScheduler scheduler) { scheduler_ = std::move(scheduler); }

  QCoro::Task<> startStreaming();
  QCoro::Task<> stopStreaming();

  void onMouseEnter(QPointF position);
  void onMouseMove(QPointF position);
  void onMouseExit();

  bool isProcessing() const { return isProcessing_; }
  bool showOverlay() const { return showOverlay_; }
  bool isOverlayTimerRunning() const { return static_cast<bool>(overlayTimer_); }
  // Device paths whose texture this panel holds a reference on.
  const std::set<std::string>& heldTextures() const { return heldTextures_; }

  QWidget* cameraArea() const { return cameraArea_; }
  CameraTextureWidget* textureWidget() const { return textureWidget_; }
  StreamingOverlayButton* overlayButton() const { return overlayButton_; }
  FpsDisplay* fpsDisplay() const { return fpsDisplay_; }
  GridToggleButton* gridToggle() const { return gridToggle_; }
  GridTypeSelector* gridTypeSelector() const { return gridTypeSelector_; }
  // The row of the Tools tab's snapshot and record buttons; they are made when the Tools tab
  // first shows the panel.
  QWidget* toolButtons() const { return toolButtons_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<CameraEntity> selectedCamera() const;
  bool isCurrentCameraStreaming(const std::optional<CameraEntity>& camera) const;
  QCoro::Task<> handlePropertyRefreshAfterStreaming(CameraEntity camera);
  void handleZoomChanged(double scale);
  void resetOverlayTimer();
  void cancelOverlayTimer();
  void setProcessing(bool processing);
  void releaseHeldTexture(const std::string& devicePath);
  void rebuild();
  void layoutCameraArea();
  void applyTab();
  void fillToolButtons();
  void onStreamFlagsChanged();
  void onFrameRatesChanged();
  void onCameraChanged(const PreviewCameraValue& previous, const PreviewCameraValue& next);
  void onMediaStatusChanged(const PreviewMediaStatus& previous, const PreviewMediaStatus& next);
  void requestRecordingStop(const char* reason);
  void showError(const std::string& message);
  void showSuccess(const std::string& message);

  TextureManager& textureManager_;
  OneShotScheduler scheduler_;
  bool isProcessing_ = false;
  bool showOverlay_ = false;
  std::shared_ptr<void> overlayTimer_;
  std::optional<QPointF> lastMousePosition_;
  std::set<std::string> heldTextures_;
  std::optional<CameraEntity> builtCamera_;
  bool recordingStopRequested_ = false;
  bool builtWithRate_ = false;

  QWidget* cameraArea_ = nullptr;
  CameraTextureWidget* textureWidget_ = nullptr;
  StreamingOverlayButton* overlayButton_ = nullptr;
  QWidget* controlRow_ = nullptr;
  FpsDisplay* fpsDisplay_ = nullptr;
  QWidget* gridToggleBox_ = nullptr;
  GridToggleButton* gridToggle_ = nullptr;
  QWidget* toolButtons_ = nullptr;
  bool toolButtonsFilled_ = false;
  GridTypeSelector* gridTypeSelector_ = nullptr;

  ProviderSubscription cameraSub_;
  ProviderSubscription streamSub_;
  ProviderSubscription fpsSub_;
  ProviderSubscription mediaSub_;
  ProviderSubscription tabSub_;
  std::shared_ptr<PreviewCameraNotifier> cameraNotifier_;
  std::shared_ptr<PreviewMediaStatusNotifier> mediaNotifier_;
  int cameraListenerId_ = 0;
  int mediaListenerId_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv
