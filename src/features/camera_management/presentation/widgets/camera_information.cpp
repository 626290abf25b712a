#include "features/camera_management/presentation/widgets/camera_information.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "kovirasdk/ky_enums.h"

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/camera_utils.h"
#include "core/utils/platform_utils.h"
#include "core/utils/shown_camera_name.h"
#include "core/widgets/svg_helper.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/expandable_section.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/dialogs/route_config_dialog.h"

namespace kv {

namespace {

constexpr const char* kTag = "CameraInformation";
constexpr const char* kTimeoutText = "Camera initialization timeout";
constexpr int kTitleBarHeight = 55;
constexpr int kSnackbarMs = 3000;

const QString kNotAvailable = "N/A";

QString formatText(const std::optional<CameraFormatEntity>& format) {
  return format ? QString::fromStdString(format->formatDisplayName()) : kNotAvailable;
}

QString resolutionText(const std::optional<CameraFormatEntity>& format) {
  return format ? QString::fromStdString(format->resolutionString()) : kNotAvailable;
}

QString textOrNa(const std::optional<std::string>& text) {
  return text ? QString::fromStdString(*text) : kNotAvailable;
}

// Paints its background and border (a plain QWidget with a style sheet would not).
class PanelBackground : public QWidget {
 public:
  explicit PanelBackground(QWidget* parent, bool titleBar) : QWidget(parent), titleBar_(titleBar) {
    bindTheme(this, [this](const ThemeColors& theme) {
      color_ = titleBar_ ? theme.titleBarColor() : theme.contentSectionColor();
      update();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
  }

 private:
  bool titleBar_;
  QColor color_;
};

class ErrorBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = argb(colors::kErrorRed);
    painter.setBrush(withOpacity(red, 0.1));
    painter.setPen(QPen(withOpacity(red, 0.3), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
};

}  // namespace

std::vector<CameraStatusField> CameraInformationRules::statusFields(const CameraEntity& camera) {
  const auto format = camera.selectedFormat();
  const QString uid = textOrNa(camera.displayUid());
  switch (camera.interfaceType()) {
    case KyCameraInterfaceType::mipiCsi2:
      return {{"Format", formatText(format)}, {"Resolution", resolutionText(format)}, {"UID", uid}};
    case KyCameraInterfaceType::usb:
      return {{"Format", formatText(format)},
              {"USB Speed", usbSpeedText(camera.usbSpeed())},
              {"VendorID", textOrNa(camera.vendorId())},
              {"Resolution", resolutionText(format)},
              {"ProductID", textOrNa(camera.productId())},
              {"UID", uid}};
    default:
      break;
  }
  const QString combined = format ? formatText(format) + " / " + resolutionText(format) : kNotAvailable;
  const QString rate = format ? QString::number(format->framerate()) : kNotAvailable;
  return {{"Format", combined}, {"Framerate Rate", rate}, {"UID", uid}};
}

QString CameraInformationRules::usbSpeedText(const std::optional<KyUsbDeviceSpeed>& speed) {
  if (!speed) return kNotAvailable;
  return QString::fromStdString(toString(*speed));
}

QString CameraInformationRules::dropdownHint(bool isSelecting, bool isLoading, bool hasCameras) {
  if (isSelecting) return "Initializing camera...";
  if (isLoading) return "Loading cameras...";
  if (hasCameras) return "Select Camera";
  return "No cameras found";
}

CameraStatusView::CameraStatusView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  left_ = new QWidget(this);
  right_ = new QWidget(this);
  for (QWidget* column : {left_, right_}) {
    auto* grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    layout->addWidget(column, 1, Qt::AlignTop);
  }
}

void CameraStatusView::setFields(const std::vector<CameraStatusField>& fields) {
  if (fields == fields_) return;
  fields_ = fields;
  const size_t leftCount = (fields_.size() + 1) / 2;
  for (QWidget* column : {left_, right_}) {
    auto* grid = static_cast<QGridLayout*>(column->layout());
    while (auto* item = grid->takeAt(0)) {
      delete item->widget();
      delete item;
    }
  }
  const TextStyle style = AppTheme::contentStyle().withColor(argb(colors::kText));
  for (size_t i = 0; i < fields_.size(); ++i) {
    QWidget* column = i < leftCount ? left_ : right_;
    const int row = static_cast<int>(i < leftCount ? i : i - leftCount);
    auto* grid = static_cast<QGridLayout*>(column->layout());
    auto* label = new QLabel(fields_[i].first + ":", column);
    label->setObjectName("statusLabel");
    applyTextStyle(label, style);
    auto* value = new QLabel(fields_[i].second, column);
    value->setObjectName("statusValue");
    applyTextStyle(value, style);
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
    grid->setColumnStretch(1, 1);
  }
}

std::vector<QString> CameraStatusView::leftLabels() const {
  std::vector<QString> out;
  const size_t leftCount = (fields_.size() + 1) / 2;
  for (size_t i = 0; i < leftCount; ++i) out.push_back(fields_[i].first);
  return out;
}

std::vector<QString> CameraStatusView::rightLabels() const {
  std::vector<QString> out;
  const size_t leftCount = (fields_.size() + 1) / 2;
  for (size_t i = leftCount; i < fields_.size(); ++i) out.push_back(fields_[i].first);
  return out;
}

CameraInformation::CameraInformation(std::shared_ptr<CameraSelectionSource> source, QWidget* parent)
    : QWidget(parent), source_(source ? std::move(source) : CameraSelectionSource::fromRoot()) {
  setFixedWidth(kWidth);
  background_ = new PanelBackground(this, false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* titleBar = new PanelBackground(this, true);
  titleBar->setFixedHeight(kTitleBarHeight);
  auto* titleLayout = new QHBoxLayout(titleBar);
  titleLayout->setContentsMargins(12, 8, 12, 8);
  auto* title = new QLabel("Camera Information", titleBar);
  applyTextStyle(title, AppTheme::headerStyle());
  titleLayout->addWidget(title);
  titleLayout->addStretch(1);
  ButtonFactory::IconActionOptions refreshOptions;
  refreshOptions.iconSize = 20;
  refreshOptions.isBackgroundTransparent = true;
  std::weak_ptr<bool> alive = alive_;
  refresh_ = ButtonFactory::createIconActionButton(
      FontIcon::arrowRight,
      [this, alive] {
        if (alive.lock()) spawn(source_->discoverCameras());
      },
      refreshOptions, titleBar);
  refresh_->setSvgName("refresh");
  refresh_->setToolTip("Refresh camera list");
  titleLayout->addWidget(refresh_);
  spinner_ = new SvgLoadingIndicator(titleBar);
  spinner_->setFixedSize(16, 16);
  QPalette spinnerPalette = spinner_->palette();
  spinnerPalette.setColor(QPalette::Highlight, Qt::white);
  spinner_->setPalette(spinnerPalette);
  spinner_->setToolTip("Refresh camera list");
  titleLayout->addWidget(spinner_);
  outer->addWidget(titleBar);

  auto* content = new QWidget(this);
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(16, 16, 16, 16);
  contentLayout->setSpacing(0);
  ThemedDropdown<std::string>::Config config;
  config.width = 350;
  config.height = 50;
  config.maxHeight = 200;
  dropdown_ = new ThemedDropdown<std::string>(config, content);
  if (PlatformUtils::isElinuxBuild()) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    row->addWidget(dropdown_);
    routeButton_ = createRouteConfigButton(content);
    row->addWidget(routeButton_);
    row->addStretch(1);
    contentLayout->addLayout(row);
  } else {
    contentLayout->addWidget(dropdown_, 0, Qt::AlignLeft);
  }
  contentLayout->addSpacing(12);

  statusView_ = new CameraStatusView();
  section_ =
      new ExpandableSection("Camera Status", statusView_, true, std::nullopt, 18, QMargins(35, 0, 0, 0), content);
  contentLayout->addWidget(section_);

  errorBox_ = new ErrorBox(content);
  auto* errorLayout = new QHBoxLayout(errorBox_);
  errorLayout->setContentsMargins(12, 12, 12, 12);
  errorLayout->setSpacing(8);
  auto* errorIcon = new SvgIconWidget(SvgHelper::loadSvg("error_outline", argb(colors::kErrorRed), 20, 20), errorBox_);
  errorIcon->setFixedSize(20, 20);
  errorLayout->addWidget(errorIcon, 0, Qt::AlignTop);
  errorLabel_ = new QLabel(errorBox_);
  errorLabel_->setWordWrap(true);
  applyTextStyle(errorLabel_, TextStyle{12, 400, argb(colors::kErrorRed)});
  errorLayout->addWidget(errorLabel_, 1);
  contentLayout->addSpacing(12);
  contentLayout->addWidget(errorBox_);
  outer->addWidget(content);
  background_->lower();

  QPointer<CameraInformation> self(this);
  discoveryWatch_ = source_->watchDiscovery([self] {
    if (self) self->refresh();
  });
  selectionWatch_ = source_->watchSelectedCamera([self] {
    if (self) self->refresh();
  });
  refresh();
  // After the first frame: create the connection state, which starts the background discovery.
  QTimer::singleShot(0, this, [self] {
    if (self && self->source_->ensureConnection) self->source_->ensureConnection();
  });
}

CameraInformation::~CameraInformation() {
  *alive_ = false;
  discoveryWatch_.reset();
  selectionWatch_.reset();
}

void CameraInformation::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  background_->setGeometry(rect());
}

ExpandableSection* CameraInformation::statusSection() const { return section_->isHidden() ? nullptr : section_; }

void CameraInformation::refresh() {
  const bool discoveryLoading = source_->isDiscoveryLoading();
  refresh_->setVisible(!discoveryLoading);
  spinner_->setVisible(discoveryLoading);
  refreshDropdown();

  const SelectedCameraState selected = source_->selectedCamera();
  const bool hasCamera = selected.hasData() && selected.value().has_value();
  if (hasCamera) statusView_->setFields(CameraInformationRules::statusFields(*selected.value()));
  section_->setVisible(hasCamera);

  const auto error = source_->errorMessage ? source_->errorMessage() : std::nullopt;
  errorLabel_->setText(error ? QString::fromStdString(*error) : QString());
  errorBox_->setVisible(error.has_value());
}

void CameraInformation::refreshDropdown() {
  const std::vector<std::string> entries = source_->availableDevices();
  const SelectedCameraState selected = source_->selectedCamera();
  const bool loading = source_->isDiscoveryLoading() || selected.isLoading();
  const bool isLoading = loading || isSelecting_;

  ThemedDropdown<std::string>::Config config;
  config.width = 350;
  config.height = 50;
  config.maxHeight = 200;
  if (!entries.empty()) {
    std::vector<DropdownMenuItem<std::string>> items;
    for (const auto& entry : entries) {
      DropdownMenuItem<std::string> item{CameraUtils::extractDevicePath(entry).value_or(std::string()),
                                         DropdownItemView::plain(shownCameraName(entry))};
      item.child.textStyle = AppTheme::contentStyle().withColor(argb(colors::kText));
      items.push_back(std::move(item));
    }
    config.items = std::move(items);
  }
  if (selected.hasData() && selected.value()) {
    const std::string& path = selected.value()->devicePath();
    if (!entries.empty() && !CameraUtils::findCameraIndexByDevicePath(path, entries)) {
      devLogInfo("Selected camera " + path + " is no longer available, clearing dropdown value", kTag);
    } else {
      config.value = path;
    }
  }
  config.isLoading = isLoading;
  config.isDisabled = entries.empty();
  config.hint = CameraInformationRules::dropdownHint(isSelecting_, loading, !entries.empty());
  if (!isLoading && !entries.empty()) {
    std::weak_ptr<bool> alive = alive_;
    config.onChanged = [this, alive, entries](const std::string& path) {
      if (!alive.lock() || path.empty()) return;
      spawn(handleCameraSelectionByDevicePath(path, entries));
    };
  }
  dropdown_->setConfig(std::move(config));
}

QCoro::Task<> CameraInformation::handleCameraSelectionByDevicePath(std::string devicePath,
                                                                   std::vector<std::string> discoveryStrings) {
  if (!CameraUtils::findCameraIndexByDevicePath(devicePath, discoveryStrings)) {
    devLogInfo("Camera selection failed: Device path " + devicePath + " not found in available devices", kTag);
    co_return;
  }
  std::weak_ptr<bool> alive = alive_;
  isSelecting_ = true;
  refresh();

  const int timeoutMs = timeoutMs_;
  QCoro::Task<std::optional<std::string>> steps = runSelectionSteps(devicePath);
  const std::optional<std::optional<std::string>> outcome = co_await withTimeout(std::move(steps), timeoutMs);
  if (!outcome) {
    devLogInfo(std::string("Camera selection timeout: ") + kTimeoutText, kTag);
    if (alive.lock()) {
      SnackbarMessage message{"Camera initialization timed out. Please try again or check hardware connection.",
                              argb(colors::kErrorRed), std::nullopt, kSnackbarMs};
      SnackbarService::hostFor(this)->queue().enqueue(message);
    }
  } else if (*outcome) {
    devLogInfo("Camera selection error: " + **outcome, kTag);
  }
  if (!alive.lock()) co_return;
  isSelecting_ = false;
  refresh();
}

QCoro::Task<std::optional<std::string>> CameraInformation::runSelectionSteps(std::string devicePath) {
  // Runs on after a time-out; everything it touches is held by value.
  auto source = source_;
  std::weak_ptr<bool> alive = alive_;
  try {
    const SelectedCameraState selected = source->selectedCamera();
    if (selected.hasData() && selected.value()) {
      const std::string current = selected.value()->devicePath();
      if (source->isStreaming(current)) {
        devLogInfo("Camera " + current + " is streaming, stopping before selection change", kTag);
        try {
          QCoro::Task<> stop = source->stopStreaming(current);
          co_await std::move(stop);
          devLogInfo("Successfully stopped streaming for camera " + current, kTag);
        } catch (...) {
          devLogInfo("Error stopping streaming: " + errorText(std::current_exception()), kTag);
        }
      }
    }
    // The stop may have taken seconds: find the camera again in the list as it is now.
    const auto index = CameraUtils::findCameraIndexByDevicePath(devicePath, source->availableDevices());
    if (!index) {
      devLogInfo("Camera selection failed: Device path " + devicePath + " not found in available devices", kTag);
      co_return std::nullopt;
    }
    if (source->removeConflictingCamera) {
      try {
        QCoro::Task<> freeing = source->removeConflictingCamera(*index);
        co_await std::move(freeing);
      } catch (...) {
        devLogInfo("Error resolving camera conflict: " + errorText(std::current_exception()), kTag);
      }
    }
    source->setSelectedIndex(*index);
    spawn(source->selectCamera(*index));
    if (source->refreshFirmwareInfo) {
      QTimer::singleShot(0, [source] {
        spawn([](std::shared_ptr<CameraSelectionSource> s) -> QCoro::Task<> {
          try {
            co_await s->refreshFirmwareInfo();
          } catch (...) {
            devLogInfo("Error refreshing firmware info: " + errorText(std::current_exception()), kTag);
          }
        }(source));
      });
    }
    co_return std::nullopt;
  } catch (...) {
    co_return errorText(std::current_exception());
  }
}

RouteConfigTooltip::RouteConfigTooltip(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  label_ = new QLabel("Load route config yaml", this);
  applyTextStyle(label_, TextStyle{10, 500, argb(0xFF707D8E)});
  layout->addWidget(label_);
  adjustSize();
  hide();
}

QString RouteConfigTooltip::text() const { return label_->text(); }

void RouteConfigTooltip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  QPen pen(argb(colors::kAccentOrange), 2);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

ActionButton* CameraInformation::createRouteConfigButton(QWidget* parent) {
  QPointer<CameraInformation> self(this);
  ActionButtonConfig config;
  config.icon = FontIcon::settingsInputComposite;
  config.iconSize = 40;
  config.width = 35;
  config.height = 35;
  config.isBackgroundTransparent = true;
  config.useIconColorStates = true;
  config.onPressed = [self] {
    if (self) spawn(RouteConfigDialog::show(self));
  };
  config.onHovered = [self](bool hovered) {
    if (self) self->showRouteTooltip(hovered);
  };
  return new ActionButton(config, parent);
}

void CameraInformation::showRouteTooltip(bool shown) {
  if (!routeButton_) return;
  if (!shown) {
    if (routeTooltip_) routeTooltip_->hide();
    return;
  }
  QWidget* page = window();
  if (!routeTooltip_) routeTooltip_ = new RouteConfigTooltip(page);
  // Above and to the left of the button: left edge 65 px left of it, bottom 45 px above its bottom.
  const QPoint bottomLeft = routeButton_->mapTo(page, QPoint(0, routeButton_->height()));
  routeTooltip_->move(bottomLeft.x() - 65, bottomLeft.y() - 45 - routeTooltip_->height());
  routeTooltip_->show();
  routeTooltip_->raise();
}

}  // namespace kv
