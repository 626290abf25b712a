/*
 * Builds the live preview panel and runs the start and stop of the selected camera's stream.
 * Button presses launch coroutines that take a texture, start or stop the stream and report the
 * outcome; listeners for the camera, stream flags, frame rates, recording and tab feed changes
 * back in. Most of these paths end in a rebuild, which pushes the current state into the child
 * widgets. A set of held paths keeps the texture references balanced, and each coroutine checks
 * after a wait that the widget still exists before touching it.
 */
#include "features/camera_preview/presentation/widgets/camera_preview_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "core/managers/texture_manager.h"
#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"
#include "features/camera_preview/domain/utils/stream_error_messages.h"
#include "features/camera_preview/presentation/widgets/camera_texture_widget.h"
#include "features/camera_preview/presentation/widgets/fps_display.h"
#include "features/camera_preview/presentation/widgets/streaming_overlay_button.h"
#include "features/capture_tools/presentation/widgets/capture_button.h"
#include "features/capture_tools/presentation/widgets/capture_snackbars.h"
#include "features/capture_tools/presentation/widgets/recording_button.h"
#include "features/preview_overlay/presentation/providers/zoom_provider.h"
#include "features/preview_overlay/presentation/widgets/grid_toggle_button.h"
#include "features/preview_overlay/presentation/widgets/grid_type_selector.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

namespace {

constexpr double kBorderWidth = 1.5;
constexpr int kBalanceWidth = 120;

// The returned handle owns the parentless timer. Its deletion is deferred because the handle may
// be dropped from inside the timer's own callback, where an immediate delete would destroy the
// object that is still emitting.
std::shared_ptr<void> defaultOneShot(int ms, std::function<void()> fire) {
  auto* timer = new QTimer();
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, timer, std::move(fire));
  timer->start(ms);
  return std::shared_ptr<void>(timer, [](void* t) { static_cast<QTimer*>(t)->deleteLater(); });
}

// Stream errors of one start: those that arrive before the start has finished mark it failed.
struct StartAttempt {
  // Cleared once the start is over; a later error is still shown to the user but no longer
  // recorded here.
  bool running = true;
  // The first code wins; further ones don't replace it.
  std::optional<int> errorCode;
};

}  // namespace

// A null `textureManager` selects the shared instance. The widgets are created before the
// listeners are registered, since the callbacks use them without null checks.
CameraPreviewSection::CameraPreviewSection(QWidget* parent, TextureManager* textureManager)
    : QWidget(parent),
      textureManager_(textureManager ? *textureManager : TextureManager::instance()),
      scheduler_(defaultOneShot) {
  auto& root = ProviderContainer::root();
  cameraNotifier_ = root.read(previewCameraProvider);
  mediaNotifier_ = root.read(previewMediaStatusProvider);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(0);

  cameraArea_ = new QWidget(this);
  cameraArea_->setObjectName("cameraArea");
  // Painted black by the event filter: a style sheet here would restyle every child of the area.
  // Hover moves reach the area also while the pointer is over the picture or the button in it.
  cameraArea_->setAttribute(Qt::WA_Hover);
  cameraArea_->installEventFilter(this);
  textureWidget_ = new CameraTextureWidget(
      textureManager_, [this](double scale) { handleZoomChanged(scale); }, cameraArea_);
  textureWidget_->move(0, 0);
  // The button's callbacks can't wait, so the coroutines are launched detached and deal with their
  // own errors.
  overlayButton_ =
      new StreamingOverlayButton([this] { spawn(startStreaming()); }, [this] { spawn(stopStreaming()); }, cameraArea_);
  column->addWidget(cameraArea_, 0, Qt::AlignTop | Qt::AlignHCenter);
  column->addSpacing(12);

  controlRow_ = new QWidget(this);
  auto* row = new QHBoxLayout(controlRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  fpsDisplay_ = new FpsDisplay(controlRow_);
  row->addWidget(fpsDisplay_);
  row->addStretch(1);
  gridToggleBox_ = new QWidget(controlRow_);
  auto* toggleRow = new QHBoxLayout(gridToggleBox_);
  toggleRow->setContentsMargins(0, 0, 0, 0);
  toggleRow->setSpacing(0);
  gridToggle_ = new GridToggleButton(gridToggleBox_);
  toggleRow->addWidget(gridToggle_);
  toggleRow->addSpacing(12);
  row->addWidget(gridToggleBox_);
  auto actions = root.read(previewActionsProvider);
  // The Tools tab's buttons are made when that tab first shows the panel (fillToolButtons), so the
  // Settings tab's first frame does not wait for them.
  toolButtons_ = new QWidget(controlRow_);
  toolButtons_->hide();
  auto* tools = new QHBoxLayout(toolButtons_);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(0);
  row->addWidget(toolButtons_);
  // Outcomes are hooked up at once, whichever tab is open, although the buttons themselves are
  // made later.
  if (actions && actions->showCaptureOutcomes) {
    actions->showCaptureOutcomes(this);
  } else {
    CaptureSnackbars::install(this);
  }
  row->addStretch(1);
  row->addSpacing(kBalanceWidth);
  column->addWidget(controlRow_);
  column->addSpacing(8);

  gridTypeSelector_ = new GridTypeSelector(this);
  column->addWidget(gridTypeSelector_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  setMinimumSize(0, 0);

  streamSub_ = root.listen(cameraStreamProvider, [this] { onStreamFlagsChanged(); });
  fpsSub_ = root.listen(cameraFpsProvider, [this] { onFrameRatesChanged(); });
  // These two subscriptions do nothing on a change; the reaction is in the notifier listeners
  // below, which also receive the previous value.
  cameraSub_ = root.listen(previewCameraProvider, [] {});
  mediaSub_ = root.listen(previewMediaStatusProvider, [] {});
  cameraListenerId_ = cameraNotifier_->listen(
      [this](const PreviewCameraValue& previous, const PreviewCameraValue& next) { onCameraChanged(previous, next); });
  mediaListenerId_ = mediaNotifier_->listen([this](const PreviewMediaStatus& previous, const PreviewMediaStatus& next) {
    onMediaStatusChanged(previous, next);
  });
  tabSub_ = root.listen<TabType>(currentTabProvider, [this](const TabType&, const TabType&) { applyTab(); });
  bindTheme(this, [this](const ThemeColors&) { update(); });
  // The listeners report later changes, so the present tab and camera have to be applied once by
  // hand.
  applyTab();
  rebuild();
}

// The notifiers are shared and their listeners capture a plain `this`, so both must be removed
// here. The flag is cleared first for a timer callback that might still be pending.
CameraPreviewSection::~CameraPreviewSection() {
  *alive_ = false;
  cancelOverlayTimer();
  cameraNotifier_->removeListener(cameraListenerId_);
  mediaNotifier_->removeListener(mediaListenerId_);
}

std::optional<CameraEntity> CameraPreviewSection::selectedCamera() const { return cameraNotifier_->camera(); }

// False without a camera; the hover handlers rely on this to leave the overlay alone when nothing
// is streaming.
bool CameraPreviewSection::isCurrentCameraStreaming(const std::optional<CameraEntity>& camera) const {
  if (!camera) return false;
  return ProviderContainer::root().read(cameraStreamProvider)->isStreaming(camera->devicePath());
}

void CameraPreviewSection::showError(const std::string& message) {
  SnackbarService::showError(this, QString::fromStdString(message));
}

void CameraPreviewSection::showSuccess(const std::string& message) {
  SnackbarService::showSuccess(this, QString::fromStdString(message));
}

void CameraPreviewSection::setProcessing(bool processing) {
  isProcessing_ = processing;
  rebuild();
}

// Gives back the reference only if this panel holds one, so repeated calls for a path are harmless
// and can't release a reference taken by someone else.
void CameraPreviewSection::releaseHeldTexture(const std::string& devicePath) {
  if (heldTextures_.erase(devicePath) == 0) return;
  textureManager_.releaseTexture(devicePath);
}

// Takes a texture, starts the stream, refreshes the properties and only then reports success.
// Checks that fail before processing begins return without a change of state. Later failures run
// through the common end, which frees the texture and clears the processing flag.
QCoro::Task<> CameraPreviewSection::startStreaming() {
  QPointer<CameraPreviewSection> self(this);
  const auto camera = selectedCamera();
  if (!camera) {
    showError("No camera selected");
    co_return;
  }
  if (!camera->isOpen()) {
    showError("Camera is not open");
    co_return;
  }
  const auto format = camera->selectedFormat();
  if (!format) {
    showError("No format selected");
    co_return;
  }
  setProcessing(true);
  const std::string path = camera->devicePath();
  // Shared with the error callback, which can be called after this coroutine has ended.
  auto attempt = std::make_shared<StartAttempt>();
  // Kept as a local pointer because the texture may arrive after the widget is gone, when its
  // members can't be read.
  TextureManager* textures = &textureManager_;
  bool started = false;
  try {
    // One reference per path: a stream that ended on an error left the previous one here.
    releaseHeldTexture(path);
    std::optional<std::int64_t> textureId =
        co_await textures->getTextureForCamera(path, format->width(), format->height());
    if (!self) {
      // The reference was granted but never entered in the held set, so it has to be returned
      // directly.
      if (textureId) textures->releaseTexture(path);
      co_return;
    }
    if (!textureId) {
      showError("Failed to create texture");
    } else {
      heldTextures_.insert(path);
      textureWidget_->refresh();
      // Example: code -2 during the start shows "Camera is being used by another app" and is
      // recorded. Even if the start call then returns normally, no success is shown and the
      // texture is released.
      auto onError = [self, attempt](int code) {
        if (attempt->running && !attempt->errorCode) attempt->errorCode = code;
        if (self) self->showError(streamErrorMessage(code));
      };
      auto streams = ProviderContainer::root().read(cameraStreamProvider);
      co_await streams->startStreaming(*camera, onError);
      if (!self) co_return;
      // Returning without an exception isn't enough: a code may have arrived, or the stream flag
      // may not be set.
      if (!attempt->errorCode && streams->isStreaming(path)) {
        co_await handlePropertyRefreshAfterStreaming(*camera);
        if (!self) co_return;
      }
      // Tested again because the stream can fail or stop while the property refresh is being
      // awaited.
      if (!attempt->errorCode && streams->isStreaming(path)) {
        started = true;
        showSuccess("Streaming started");
      }
    }
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    // An error code shown during the start already told the user.
    if (self && !attempt->errorCode) self->showError("Error starting streaming: " + error);
  }
  attempt->running = false;
  if (!self) co_return;
  // Covers each failed path at once; if no texture was obtained, nothing is held and the call has
  // no effect.
  if (!started) releaseHeldTexture(path);
  textureWidget_->refresh();
  setProcessing(false);
}

// Failures are logged and go no further, so a failed refresh doesn't turn a running stream into a
// failed start. The camera is taken by value because it's needed across the waits.
QCoro::Task<> CameraPreviewSection::handlePropertyRefreshAfterStreaming(CameraEntity camera) {
  auto actions = ProviderContainer::root().read(previewActionsProvider);
  const std::string path = camera.devicePath();
  try {
    const bool formatChanged =
        actions->hasFormatChangedWhileNotStreaming && actions->hasFormatChangedWhileNotStreaming(path);
    // Either condition skips just the re-application; the refresh below runs in both cases.
    if (formatChanged || !camera.isIspMode()) {
      devLogInfo("Format changed or UVC mode, skipping property re-application", kLogTag);
    } else {
      devLogInfo("Format unchanged, re-applying properties before refresh", kLogTag);
      if (actions->reapplyIspPropertiesBeforeStreaming) {
        co_await actions->reapplyIspPropertiesBeforeStreaming(ProviderContainer::root(), camera);
      }
    }
    if (actions->refreshPropertiesAfterStreaming) {
      std::string tag = kLogTag;
      co_await actions->refreshPropertiesAfterStreaming(ProviderContainer::root(), camera, tag);
    }
    // Reached only if the steps above didn't throw, so after a failure the format change stays
    // marked for the next start.
    if (actions->resetFormatChangeFlag) actions->resetFormatChangeFlag(path);
  } catch (...) {
    devLogInfo("Property refresh failed: " + errorText(std::current_exception()), kLogTag);
  }
}

QCoro::Task<> CameraPreviewSection::stopStreaming() {
  QPointer<CameraPreviewSection> self(this);
  const auto camera = selectedCamera();
  if (!camera) co_return;
  const std::string path = camera->devicePath();
  // With no stream running there is nothing to stop, but a stream that ended on an error may have
  // left its texture held.
  if (!isCurrentCameraStreaming(camera)) {
    releaseHeldTexture(path);
    textureWidget_->refresh();
    rebuild();
    co_return;
  }
  setProcessing(true);
  try {
    auto streams = ProviderContainer::root().read(cameraStreamProvider);
    co_await streams->stopStreaming(path);
    if (!self) co_return;
    // Comes after the completed stop, so the texture isn't taken from a running stream. If the
    // stop throws, the reference stays held, and the next start on this path releases it.
    releaseHeldTexture(path);
    showSuccess("Streaming stopped");
  } catch (...) {
    if (self) self->showError("Error stopping streaming: " + errorText(std::current_exception()));
  }
  if (!self) co_return;
  textureWidget_->refresh();
  setProcessing(false);
}

void CameraPreviewSection::handleZoomChanged(double scale) {
  ProviderContainer::root().read(zoomProvider)->setScale(scale);
}

void CameraPreviewSection::onMouseEnter(QPointF position) {
  if (!isCurrentCameraStreaming(selectedCamera())) return;
  showOverlay_ = true;
  resetOverlayTimer();
  lastMousePosition_ = position;
  rebuild();
}

void CameraPreviewSection::onMouseMove(QPointF position) {
  if (!isCurrentCameraStreaming(selectedCamera())) return;
  // A hover event at an unchanged position isn't movement; counting it would restart the timer and
  // keep the overlay up under a resting pointer.
  if (lastMousePosition_ && *lastMousePosition_ == position) return;
  showOverlay_ = true;
  resetOverlayTimer();
  lastMousePosition_ = position;
  rebuild();
}

void CameraPreviewSection::onMouseExit() {
  if (!isCurrentCameraStreaming(selectedCamera())) return;
  showOverlay_ = false;
  cancelOverlayTimer();
  lastMousePosition_.reset();
  rebuild();
}

// Replaces the running timer, so the delay counts from the latest movement and not from the first.
void CameraPreviewSection::resetOverlayTimer() {
  cancelOverlayTimer();
  std::weak_ptr<bool> alive = alive_;
  overlayTimer_ = scheduler_(kOverlayHideMs, [this, alive] {
    // Must precede any use of `this`, which may be destroyed by the time the callback runs.
    if (alive.expired() || !*alive.lock()) return;
    overlayTimer_.reset();
    showOverlay_ = false;
    rebuild();
  });
}

void CameraPreviewSection::cancelOverlayTimer() { overlayTimer_.reset(); }

// Observes the area's events without consuming them: the base call lets normal handling go on.
bool CameraPreviewSection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cameraArea_) {
    switch (event->type()) {
      case QEvent::Enter:
        onMouseEnter(static_cast<QEnterEvent*>(event)->position());
        break;
      case QEvent::HoverMove:
        onMouseMove(static_cast<QHoverEvent*>(event)->position());
        break;
      case QEvent::Leave:
        onMouseExit();
        break;
      case QEvent::Paint:
        // Runs before the area's children are painted, so the picture and the button appear on top
        // of the black.
        QPainter(cameraArea_).fillRect(cameraArea_->rect(), Qt::black);
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CameraPreviewSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutCameraArea();
}

// A panel of 800 x 600 gives 796 x 447.75, so the area becomes 796 x 448 pixels while the texture
// widget receives the unrounded size. The button is centred by hand because no layout manages the
// area's children.
void CameraPreviewSection::layoutCameraArea() {
  const PreviewSize area = calculateCameraDimensions(width(), height());
  const QSize size(qRound(area.width), qRound(area.height));
  // Setting the fixed size only on a difference avoids needless layout passes from within a
  // resize.
  if (cameraArea_->size() != size || cameraArea_->minimumSize() != size) {
    cameraArea_->setFixedSize(size);
  }
  textureWidget_->setDimensions(area);
  overlayButton_->move((size.width() - overlayButton_->width()) / 2, (size.height() - overlayButton_->height()) / 2);
}

void CameraPreviewSection::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(themeColors().primaryColor, kBorderWidth));
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on the line, so moving it in by half its width, 0.75, keeps the whole
  // stroke inside the widget.
  const double inset = kBorderWidth / 2;
  painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

void CameraPreviewSection::applyTab() {
  const TabType tab = ProviderContainer::root().read(currentTabProvider);
  gridToggleBox_->setVisible(tab == TabType::settings);
  // Filled before being shown, so the row doesn't appear empty first.
  if (tab == TabType::tools) fillToolButtons();
  toolButtons_->setVisible(tab == TabType::tools);
  gridTypeSelector_->setAllowed(tab == TabType::settings);
}

// Runs its body once; the flag is set before any button is made, and later tab changes just show
// or hide the result.
void CameraPreviewSection::fillToolButtons() {
  if (toolButtonsFilled_) return;
  toolButtonsFilled_ = true;
  // The cast relies on the constructor having given this widget a horizontal box layout.
  auto* tools = static_cast<QHBoxLayout*>(toolButtons_->layout());
  auto actions = ProviderContainer::root().read(previewActionsProvider);
  if (QWidget* made = actions && actions->createToolButtons ? actions->createToolButtons(toolButtons_) : nullptr) {
    tools->addWidget(made);
    return;
  }
  auto* record = new RecordingButton(toolButtons_);
  // Balances the elapsed time's place after the record button: the buttons stay centred.
  tools->addSpacing(record->timeSpaceWidth());
  tools->addWidget(new CaptureButton(toolButtons_));
  tools->addSpacing(8);
  tools->addWidget(record);
}

// Hands the current state to the children and remembers the camera and whether it had a rate; the
// stream and rate handlers compare against these two values later.
void CameraPreviewSection::rebuild() {
  const auto camera = selectedCamera();
  builtCamera_ = camera;
  builtWithRate_ = camera && ProviderContainer::root().read(cameraFpsProvider)->state().count(camera->devicePath());
  textureWidget_->setCamera(camera);
  overlayButton_->setState(camera, isProcessing_, showOverlay_);
  fpsDisplay_->setCameraState(cameraNotifier_->state());
}

// Sends one stop per recording. Losing a camera can trigger both the stream and the camera handler
// before the stop takes effect, and the flag drops the second request.
void CameraPreviewSection::requestRecordingStop(const char* reason) {
  if (!mediaNotifier_->isRecording() || recordingStopRequested_) return;
  recordingStopRequested_ = true;
  devLogInfo(reason, kLogTag);
  auto actions = ProviderContainer::root().read(previewActionsProvider);
  if (actions->stopRecording) actions->stopRecording();
}

void CameraPreviewSection::onStreamFlagsChanged() {
  // Uses the camera of the last rebuild, because the selection may already have changed or become
  // empty when the flags change.
  if (builtCamera_) {
    const auto& flags = ProviderContainer::root().read(cameraStreamProvider)->state();
    auto it = flags.find(builtCamera_->devicePath());
    // A path without an entry counts as stopped, just like a false flag.
    if (it == flags.end() || !it->second) {
      requestRecordingStop("Camera stopped streaming during recording - stopping video recording");
    }
  }
  rebuild();
}

void CameraPreviewSection::onFrameRatesChanged() {
  // A stream paused and resumed under an unchanged flag (a format change) keeps its flag; its
  // rate leaves at the stop and comes back with the first new frame.
  const auto camera = selectedCamera();
  const bool hasRate = camera && ProviderContainer::root().read(cameraFpsProvider)->state().count(camera->devicePath());
  // Only the presence of a rate matters: a change from 30 to 29 does nothing, while a rate that
  // appears or disappears causes a rebuild.
  if (hasRate == builtWithRate_) return;
  rebuild();
}

// Loading and error states count as having no camera, so either one stops a recording and, after a
// state with a camera, triggers the cleanup.
void CameraPreviewSection::onCameraChanged(const PreviewCameraValue& previous, const PreviewCameraValue& next) {
  const bool nextHasCamera = next.hasData() && next.value().has_value();
  if (!nextHasCamera) requestRecordingStop("Camera became null during recording - stopping video recording");
  const bool previousHadCamera = previous.hasData() && previous.value().has_value();
  if (previousHadCamera && !nextHasCamera) {
    // The path comes from the previous value, since the new one no longer has a camera to ask.
    const std::string path = previous.value()->devicePath();
    devLogInfo("Camera disconnected - cleaning up texture for device " + path, kLogTag);
    releaseHeldTexture(path);
    cancelOverlayTimer();
    showOverlay_ = false;
    lastMousePosition_.reset();
  }
  rebuild();
}

// Allows a new stop request once the recording is reported as over; a status without recording
// data counts as over too.
void CameraPreviewSection::onMediaStatusChanged(const PreviewMediaStatus&, const PreviewMediaStatus&) {
  if (!mediaNotifier_->isRecording()) recordingStopRequested_ = false;
}

}  // namespace kv
