#include "features/firmware_management/presentation/widgets/firmware_information_content.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/widgets/svg_helper.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/firmware_management/data/datasources/firmware_remote_data_source.h"
#include "features/firmware_management/domain/usecases/determine_latest_firmware_version_usecase.h"
#include "features/firmware_management/domain/utils/firmware_module_utils.h"
#include "features/firmware_management/presentation/providers/firmware_catalogue_providers.h"
#include "features/firmware_management/presentation/providers/firmware_info_provider.h"
#include "features/firmware_management/presentation/widgets/firmware_list_dialog.h"
#include "presentation/providers/developer_mode_provider.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/dialogs/overlay_dialog.h"

namespace kv {

namespace {

constexpr const char* kTag = "FirmwareInformationContent";
const QString kFirmwareNotAvailable = "N/A";

bool isReady(const std::optional<CameraEntity>& camera) { return camera && camera->isInitialized(); }

// A centred spinner over the page that an outside click does not close.
class LoadingOverlay : public OverlayDialog {
 public:
  explicit LoadingOverlay(QWidget* context) : OverlayDialog(context, false) {
    auto* layout = new QVBoxLayout(panel());
    layout->addWidget(new SvgLoadingIndicator(panel()));
  }
  using OverlayDialog::closeDialog;
};

}  // namespace

std::vector<FirmwareRow> firmwareRows(const FirmwareInfoEntity& info, const std::optional<CameraEntity>& camera) {
  std::vector<FirmwareRow> rows;
  const bool usb = info.interfaceType == KyCameraInterfaceType::usb;
  if (info.interfaceType == KyCameraInterfaceType::mipiCsi2 && !info.ravnFirmwareVersion.empty()) {
    rows.push_back({"RAVN Version", QString::fromStdString(info.ravnFirmwareVersion), FirmwareType::ravn});
  }
  if (usb && !info.sensorFirmwareVersion.empty()) {
    rows.push_back({"Sensor Version", QString::fromStdString(info.sensorFirmwareVersion), FirmwareType::sensor});
  }
  if (usb || !info.uvcFirmwareVersion.empty()) {
    const QString version =
        info.uvcFirmwareVersion.empty() ? kFirmwareNotAvailable : QString::fromStdString(info.uvcFirmwareVersion);
    rows.push_back({"UVC Version", version, determineUvcFirmwareType(camera)});
  }
  return rows;
}

// ---- one row ----

FirmwareRowView::FirmwareRowView(FirmwareRow row, std::optional<CameraEntity> camera, bool developerMode,
                                 std::function<void(FirmwareRow)> onUpdate, QWidget* parent)
    : QWidget(parent), row_(std::move(row)), camera_(std::move(camera)), onUpdate_(std::move(onUpdate)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* label = new QLabel(row_.label + ": ", this);
  label->setFixedWidth(150);
  applyTextStyle(label, AppTheme::contentStyle());
  layout->addWidget(label);
  version_ = new QLabel(row_.version, this);
  applyTextStyle(version_, AppTheme::contentStyle());
  layout->addWidget(version_, 1);
  buttonSlot_ = new QVBoxLayout;
  buttonSlot_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(buttonSlot_);
  if (camera_)
    key_ = FirmwareLoadParams{row_.firmwareType, getCameraModule(*camera_, row_.firmwareType), developerMode};
  watchAvailability();
  if (camera_ && row_.version != kFirmwareNotAvailable) {
    spawn(checkLatest());
  } else {
    latest_ = false;
  }
  refresh();
}

void FirmwareRowView::watchAvailability() {
  if (!isReady(camera_) || !key_) return;
  const auto* member = &firmwareAvailabilityProvider(*key_);
  QPointer<FirmwareRowView> self(this);
  auto read = [self, member]() {
    if (!self) return;
    const auto& value = ProviderContainer::root().read(*member)->state();
    self->availability_ = value.hasData()     ? value.value()
                          : value.isLoading() ? FirmwareAvailability::loading
                                              : FirmwareAvailability::unavailable;
    self->refresh();
  };
  availabilitySubscription_ = ProviderContainer::root().listen(*member, read);
  read();
}

QCoro::Task<> FirmwareRowView::checkLatest() {
  QPointer<FirmwareRowView> self(this);
  const std::string version = row_.version.toStdString();
  bool latest = false;
  try {
    auto items = ProviderContainer::root().read(firmwareItemsProvider(*key_));
    auto loading = items->future();
    const std::vector<FirmwareItemEntity> releases = co_await std::move(loading);
    latest = DetermineLatestFirmwareVersionUseCase().call(version, releases);
  } catch (...) {
    devLogError("Error determining latest firmware version: " + errorText(std::current_exception()), kTag);
  }
  if (!self) co_return;
  latest_ = latest;
  refresh();
}

void FirmwareRowView::refresh() {
  version_->setText(row_.version + (latest_ == true && row_.version != kFirmwareNotAvailable ? " (latest)" : ""));
  const bool enabled = isReady(camera_) && availability_ == FirmwareAvailability::available;
  const bool highlighted = latest_ == false;
  if (buttonLook_ == std::make_pair(enabled, highlighted)) return;
  buttonLook_ = {enabled, highlighted};
  if (button_) button_->deleteLater();
  QPointer<FirmwareRowView> self(this);
  std::function<void()> onPressed;
  if (enabled) {
    onPressed = [self] {
      if (self && self->onUpdate_) self->onUpdate_(self->row_);
    };
  }
  button_ = ButtonFactory::createSmallThemedTextButton(onPressed, "Update", highlighted, this);
  buttonSlot_->addWidget(button_);
}

// ---- the panel ----

FirmwareInformationContent::FirmwareInformationContent(QWidget* parent) : QWidget(parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(16);
  loading_ = new QWidget(this);
  auto* loadingRow = new QHBoxLayout(loading_);
  loadingRow->setContentsMargins(0, 0, 0, 0);
  loadingRow->setSpacing(8);
  auto* spinner = new SvgLoadingIndicator(loading_);
  spinner->setFixedSize(16, 16);
  loadingRow->addWidget(spinner);
  auto* loadingText = new QLabel("Loading firmware information...", loading_);
  applyTextStyle(loadingText, AppTheme::contentStyle());
  loadingRow->addWidget(loadingText, 1);
  column_->addWidget(loading_);
  message_ = new QLabel("No firmware information available, please select a camera first.", this);
  message_->setWordWrap(true);
  applyTextStyle(message_, AppTheme::contentStyle());
  column_->addWidget(message_);

  QPointer<FirmwareInformationContent> self(this);
  auto changed = [self]() {
    if (self) self->refresh();
  };
  subscriptions_.push_back(ProviderContainer::root().listen(firmwareInfoProvider, changed));
  subscriptions_.push_back(ProviderContainer::root().listen(selectedCameraProvider, changed));
  subscriptions_.push_back(ProviderContainer::root().listen(developerModeProvider, changed));
  refresh();
  // After the first frame: the versions of the main camera.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    auto versions = ProviderContainer::root().read(firmwareInfoProvider);
    if (ProviderContainer::root().read(selectedCameraProvider)->camera()) spawn(versions->refreshFirmwareInfo());
  });
}

FirmwareInformationContent::~FirmwareInformationContent() = default;

void FirmwareInformationContent::refresh() {
  const FirmwareInfoValue& value = ProviderContainer::root().read(firmwareInfoProvider)->state();
  const std::optional<CameraEntity> camera = ProviderContainer::root().read(selectedCameraProvider)->camera();
  const bool developerMode = ProviderContainer::root().read(developerModeProvider)->state().isEnabled;
  std::vector<FirmwareRow> rows;
  if (value.hasData() && value.value()) rows = firmwareRows(*value.value(), camera);
  const QString state = value.isLoading() ? "loading" : rows.empty() ? "noData" : "rows";
  loading_->setVisible(state == "loading");
  message_->setVisible(state == "noData");
  shownState_ = state;
  auto input = std::make_tuple(value.hasData() ? value.value() : std::nullopt, camera, developerMode);
  if (shownInput_ == input) return;
  shownInput_ = input;
  for (FirmwareRowView* row : rows_) row->deleteLater();
  rows_.clear();
  QPointer<FirmwareInformationContent> self(this);
  for (const FirmwareRow& row : rows) {
    auto* view = new FirmwareRowView(
        row, camera, developerMode,
        [self](FirmwareRow pressed) {
          if (self) spawn(self->showFirmwareDialog(std::move(pressed)));
        },
        this);
    column_->addWidget(view);
    rows_.push_back(view);
  }
}

QCoro::Task<> FirmwareInformationContent::showFirmwareDialog(FirmwareRow row) {
  const std::optional<CameraEntity> camera = ProviderContainer::root().read(selectedCameraProvider)->camera();
  if (!isReady(camera)) co_return;
  const std::string module = getCameraModule(*camera, row.firmwareType);
  const std::string trimmed = row.version.trimmed().toStdString();
  const std::optional<std::string> currentVersion = trimmed.empty() ? std::nullopt : std::optional(trimmed);
  QPointer<FirmwareInformationContent> self(this);
  const FirmwareLoadParams key{row.firmwareType, module,
                               ProviderContainer::root().read(developerModeProvider)->state().isEnabled};
  sl.get<FirmwareRemoteDataSource>()->clearCache();
  ProviderContainer::root().invalidate(firmwareItemsProvider(key));
  ProviderContainer::root().invalidate(firmwareAvailabilityProvider(key));
  ProviderContainer::root().invalidate(firmwareOfflineModeProvider);
  devLogInfo("Cleared cache and invalidated firmware providers for " + displayName(row.firmwareType) +
                 " - attempting fresh fetch",
             kTag);
  // The overlay belongs to the window: it is closed in every outcome, also when the panel has gone.
  QPointer<LoadingOverlay> overlay = new LoadingOverlay(this);
  overlay->open();
  QWidget* context = window();
  std::vector<FirmwareItemEntity> items;
  try {
    auto loading = ProviderContainer::root().read(firmwareItemsProvider(key))->future();
    items = co_await std::move(loading);
  } catch (...) {
    if (overlay) overlay->closeDialog();
    devLogError("Unexpected error loading firmware items: " + errorText(std::current_exception()), kTag);
    co_return;
  }
  if (overlay) overlay->closeDialog();
  if (items.empty()) {
    devLogWarning("Firmware items empty despite button being enabled", kTag);
    co_return;
  }
  if (!self) co_return;
  auto listing = FirmwareListDialog::show(context, std::move(items), module, row.firmwareType, currentVersion);
  co_await std::move(listing);
}

}  // namespace kv
