#include "features/firmware_management/presentation/widgets/firmware_update_dialog.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "features/camera_management/domain/repositories/camera_repository.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/camera_management/presentation/providers/camera_service_providers.h"
#include "features/firmware_management/presentation/providers/firmware_info_provider.h"
#include "features/firmware_management/presentation/providers/firmware_update_provider.h"
#include "features/firmware_management/presentation/widgets/firmware_progress_ring.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

namespace {

QString iconFor(FirmwareUpdateState state) {
  switch (state) {
    case FirmwareUpdateState::success:
      return "check_circle";
    case FirmwareUpdateState::error:
      return "close";
    default:
      return "info";
  }
}

// Clears the main camera after a good UVC write: it re-enumerated and must be selected again.
// Its old handle went with the re-enumeration, so the release fails; the cached entry of that
// handle is dropped then, or the camera could not be selected again.
QCoro::Task<> clearSelectionOfReenumerated(std::string devicePath) {
  auto repository = ProviderContainer::root().read(cameraRepositoryProvider);
  const std::optional<KyCameraHandle> oldHandle = repository->getCachedCameraHandle(devicePath);
  auto selected = ProviderContainer::root().read(selectedCameraProvider);
  co_await selected->clearSelection();
  if (oldHandle && repository->getCachedCameraHandle(devicePath) == oldHandle) {
    repository->clearCacheByDevicePath(devicePath);
  }
}

void clearMainCamera(const std::string& devicePath) {
  spawn(clearSelectionOfReenumerated(devicePath));
  ProviderContainer::root().read(selectedCameraIndexProvider)->set(std::nullopt);
}

}  // namespace

FirmwareUpdateDialog::FirmwareUpdateDialog(QWidget* context, Request request)
    : OverlayDialog(context, false), request_(std::move(request)) {
  setFocusPolicy(Qt::StrongFocus);
  panel()->setObjectName("firmwareUpdatePanel");
  panel()->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(panel());
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  auto* content = new QWidget(panel());
  content->setFixedWidth(kContentWidth);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  icon_ = new SvgIcon("info", std::nullopt, QSizeF(89, 89), content);
  ring_ = new FirmwareProgressRing(content);
  layout->addWidget(icon_, 0, Qt::AlignHCenter);
  layout->addWidget(ring_, 0, Qt::AlignHCenter);
  layout->addSpacing(16);
  header_ = new QLabel(content);
  header_->setAlignment(Qt::AlignCenter);
  header_->setWordWrap(true);
  layout->addWidget(header_);
  layout->addSpacing(12);
  subheader_ = new QLabel(content);
  subheader_->setAlignment(Qt::AlignCenter);
  subheader_->setWordWrap(true);
  layout->addWidget(subheader_);
  layout->addSpacing(20);
  buttonBox_ = new QWidget(content);
  buttonColumn_ = new QVBoxLayout(buttonBox_);
  buttonColumn_->setContentsMargins(0, 0, 0, 0);
  buttonColumn_->setSpacing(12);
  layout->addWidget(buttonBox_, 0, Qt::AlignHCenter);
  column->addWidget(content);

  bindTheme(this, [this](const ThemeColors& theme) {
    panel()->setStyleSheet(
        QString("#firmwareUpdatePanel { background-color: white; border: 2px solid %1; border-radius: 12px; }")
            .arg(theme.primaryColor.name(QColor::HexArgb)));
    applyTextStyle(header_, TextStyle{24, 700, theme.primaryColor});
    applyTextStyle(subheader_, TextStyle{17, 700, theme.primaryColor});
    QColor track = theme.pressedColor;
    track.setAlpha(80);
    ring_->setColors(theme.hoverColor, track);
    refresh();
  });
  QPointer<FirmwareUpdateDialog> self(this);
  updateSubscription_ = ProviderContainer::root().listen(firmwareUpdateProvider, [self]() {
    if (self) self->refresh();
  });
  connect(this, &OverlayDialog::closed, this, [done = result_]() mutable { done.complete(std::nullopt); });
  setCancelAction({[] { return ProviderContainer::root().read(canDismissFirmwareUpdateDialogProvider); },
                   [self] {
                     if (self) self->requestClose();
                   }});
  // Enter confirms the result ("OK") only: a firmware write starts from a press of its own button.
  setMainAction(
      {[self] { return self && self->shownButtons_ == FirmwareUpdateState::success && takesClicks(self->topButton()); },
       [self] {
         if (self) self->topButton()->click();
       }});
  refresh();
}

FirmwareUpdateDialog::~FirmwareUpdateDialog() { result_.complete(std::nullopt); }

QCoro::Task<std::optional<bool>> FirmwareUpdateDialog::show(QWidget* context, FirmwareType firmwareType,
                                                            FirmwareUpdateMode mode,
                                                            std::optional<FirmwareItemEntity> firmware,
                                                            std::optional<std::string> localFilePath) {
  auto* dialog = new FirmwareUpdateDialog(context, {firmwareType, mode, std::move(firmware), std::move(localFilePath)});
  Completer<std::optional<bool>> result = dialog->result();
  dialog->open();
  dialog->fitPanel();
  dialog->setFocus();
  // Every dialog starts from the initial state, after its first frame.
  QPointer<FirmwareUpdateDialog> self(dialog);
  QTimer::singleShot(0, dialog, [self] {
    if (self) ProviderContainer::root().read(firmwareUpdateProvider)->reset();
  });
  co_return co_await result;
}

std::vector<QWidget*> FirmwareUpdateDialog::buttons() const {
  std::vector<QWidget*> shown;
  for (int i = 0; i < buttonColumn_->count(); ++i) {
    if (QWidget* widget = buttonColumn_->itemAt(i)->widget()) shown.push_back(widget);
  }
  return shown;
}

QAbstractButton* FirmwareUpdateDialog::topButton() const {
  const std::vector<QWidget*> shown = buttons();
  return shown.empty() ? nullptr : qobject_cast<QAbstractButton*>(shown.front());
}

void FirmwareUpdateDialog::refresh() {
  const FirmwareUpdateProgressEntity event = ProviderContainer::root().read(firmwareUpdateProvider)->state();
  const ThemeColors& theme = themeColors();
  const bool updating = event.state == FirmwareUpdateState::updating;
  icon_->setVisible(!updating);
  ring_->setVisible(updating);
  if (!updating) icon_->setSvg(iconFor(event.state), theme.hoverColor);
  ring_->setValue(event.isDeterminate ? std::optional<double>(event.progress / 100.0) : std::nullopt);
  header_->setText(QString::fromStdString(event.headerText));
  subheader_->setText(QString::fromStdString(event.subheaderText.value_or("")));
  if (shownButtons_ != event.state) rebuildButtons(event.state);
}

void FirmwareUpdateDialog::rebuildButtons(FirmwareUpdateState state) {
  shownButtons_ = state;
  while (QLayoutItem* item = buttonColumn_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  QPointer<FirmwareUpdateDialog> self(this);
  auto start = [self] {
    if (self) self->startUpdate();
  };
  auto cancel = [self] {
    if (self) self->finish(false);
  };
  auto add = [this](QWidget* button) { buttonColumn_->addWidget(button, 0, Qt::AlignHCenter); };
  switch (state) {
    case FirmwareUpdateState::initial:
      add(ButtonFactory::createFirmwareUpdateButton(start, "Yes, update Now!", buttonBox_));
      add(ButtonFactory::createDialogButtonStyleA(cancel, "Cancel", 200, buttonBox_));
      break;
    case FirmwareUpdateState::updating:
      break;
    case FirmwareUpdateState::success:
      add(ButtonFactory::createFirmwareUpdateButton(
          [self] {
            if (!self) return;
            spawn(ProviderContainer::root().read(firmwareInfoProvider)->refreshFirmwareInfo());
            self->finish(true);
          },
          "OK", buttonBox_));
      break;
    case FirmwareUpdateState::error:
      add(ButtonFactory::createFirmwareUpdateButton(start, "Try Again", buttonBox_));
      add(ButtonFactory::createDialogButtonStyleA(cancel, "Cancel", 200, buttonBox_));
      break;
  }
  buttonBox_->setVisible(state != FirmwareUpdateState::updating);
}

void FirmwareUpdateDialog::startUpdate() {
  const std::optional<CameraEntity> camera = ProviderContainer::root().read(selectedCameraProvider)->camera();
  if (!camera) return;
  auto notifier = ProviderContainer::root().read(firmwareUpdateProvider);
  if (isUvcFirmware(request_.firmwareType)) {
    UvcFirmwareUpdateParams params{.camera = *camera,
                                   .firmware = request_.firmware,
                                   .localFilePath = request_.localFilePath,
                                   .firmwareType = request_.firmwareType,
                                   .mode = request_.mode,
                                   .isRescueMode = ProviderContainer::root().read(uvcRescueModeProvider)->state(),
                                   .onSuccess = [path = camera->devicePath()] { clearMainCamera(path); }};
    spawn(notifier->startUvcUpdate(std::move(params)));
    return;
  }
  const std::optional<FirmwareInfoEntity> versions = ProviderContainer::root().read(currentFirmwareInfoProvider);
  SensorFirmwareUpdateParams params{.camera = *camera,
                                    .firmware = request_.firmware,
                                    .localFilePath = request_.localFilePath,
                                    .firmwareType = request_.firmwareType,
                                    .mode = request_.mode,
                                    .currentUvcVersion = versions ? versions->uvcFirmwareVersion : std::string()};
  spawn(notifier->startSensorUpdate(std::move(params)));
}

void FirmwareUpdateDialog::requestClose() {
  if (!ProviderContainer::root().read(canDismissFirmwareUpdateDialogProvider)) return;
  finish(std::nullopt);
}

bool FirmwareUpdateDialog::event(QEvent* event) {
  // The panel follows its layout each time it changes (the icon, texts and buttons change with the
  // state; new buttons count once shown, a turn later), never keeping the size it opened with.
  if (event->type() == QEvent::LayoutRequest) fitPanel();
  return OverlayDialog::event(event);
}

void FirmwareUpdateDialog::resizeEvent(QResizeEvent* event) {
  OverlayDialog::resizeEvent(event);
  fitPanel();
}

void FirmwareUpdateDialog::fitPanel() {
  if (!isOpen()) return;
  QWidget* frame = panel();
  QSize size = frame->sizeHint();
  if (frame->hasHeightForWidth()) size.setHeight(std::max(size.height(), frame->heightForWidth(size.width())));
  QRect geometry(QPoint(0, 0), size);
  geometry.moveCenter(rect().center());
  frame->setGeometry(geometry);
}

void FirmwareUpdateDialog::finish(std::optional<bool> result) {
  result_.complete(result);
  closeDialog();
}

}  // namespace kv
