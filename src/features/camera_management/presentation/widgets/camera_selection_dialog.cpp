#include "features/camera_management/presentation/widgets/camera_selection_dialog.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/platform/state/provider.h"
#include "core/utils/shown_camera_name.h"
#include "core/widgets/svg_helper.h"
#include "features/camera_management/presentation/widgets/camera_dialog_parts.h"
#include "features/camera_management/presentation/widgets/camera_selection_button.h"
#include "features/camera_management/presentation/widgets/no_camera_dialog.h"
#include "features/capture_tools/presentation/providers/camera_selection_dialog_provider.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/dialogs/dialog_title_bar.h"

namespace kv {

namespace {
constexpr int kSelectionTitleBarHeight = 40;
constexpr int kSelectionTitleTop = 60;
constexpr int kSlotGap = 16;
constexpr int kGridSidePadding = 20;
constexpr int kDontShowBottom = 120;
constexpr int kLogoRight = 50;
constexpr int kLogoBottom = 12;
constexpr int kArrowIconSize = 50;

const QString kNoCamerasText = "No cameras found. Please make sure your device is properly connected.";

ActionButton* makeArrow(const QString& svg, std::function<void()> onPressed, QWidget* parent) {
  ButtonFactory::IconActionOptions options;
  options.height = CameraSelectionDialog::kHeight;
  options.iconSize = kArrowIconSize;
  options.iconColor = argb(0xFFB5CCD8);
  auto* button = ButtonFactory::createIconActionButton(FontIcon::arrowRight, std::move(onPressed), options, parent);
  button->setSvgName(svg);
  return button;
}
}  // namespace

CameraSelectionDialog::CameraSelectionDialog(QWidget* context, std::shared_ptr<CameraSelectionSource> source)
    : OverlayDialog(context, true), source_(source ? std::move(source) : CameraSelectionSource::fromRoot()) {
  auto* panelLayout = new QVBoxLayout(panel());
  panelLayout->setContentsMargins(0, 0, 0, 0);
  frame_ = new CameraDialogFrame(QSize(kWidth, kHeight), panel());
  panelLayout->addWidget(frame_);

  title_ = new QLabel("Camera Selection", frame_);
  applyTextStyle(title_, AppTheme::headerStyle().withSize(36));
  title_->setAlignment(Qt::AlignCenter);

  area_ = new QWidget(frame_);
  spinner_ = new SvgLoadingIndicator(area_);
  QPalette spinnerPalette = spinner_->palette();
  spinnerPalette.setColor(QPalette::Highlight, argb(colors::kAccentOrange));
  spinner_->setPalette(spinnerPalette);
  spinner_->setFixedSize(36, 36);
  message_ = new QLabel(area_);
  applyTextStyle(message_, AppTheme::contentStyle());
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  grid_ = new QWidget(area_);
  for (int i = 0; i < CameraSelectionPaging::kPerPage; ++i) {
    auto* button = new CameraSelectionButton({}, {}, CameraButtonState::disabled, nullptr, grid_);
    const int row = i / CameraSelectionPaging::kColumns;
    const int column = i % CameraSelectionPaging::kColumns;
    button->move(kGridSidePadding + column * (CameraSelectionButton::kWidth + kSlotGap),
                 row * (CameraSelectionButton::kHeight + kSlotGap));
    slots_[static_cast<size_t>(i)] = button;
  }
  grid_->setFixedSize(2 * kGridSidePadding + 4 * CameraSelectionButton::kWidth + 3 * kSlotGap,
                      2 * (CameraSelectionButton::kHeight + kSlotGap));

  back_ = makeArrow(
      "arrow_back", [this] { goToPreviousPage(); }, frame_);
  next_ = makeArrow(
      "arrow_forward", [this] { goToNextPage(); }, frame_);

  dontShowBox_ = new TickBox("Don't show again", frame_);
  connect(dontShowBox_, &QCheckBox::toggled, this, &CameraSelectionDialog::onDontShowAgainChanged);

  logo_ = new CornerLogo(frame_);
  // Made last, so that Tab reaches the window buttons after the cameras and the box.
  rebuildTitleBar(false);

  frame_->setOnResize([this](QSize size) { layoutFrame(size); });
  // Escape does what the close button and a click outside do.
  setCancelAction({nullptr, [this] { closeDialog(); }});
  connect(this, &OverlayDialog::closed, this, [done = completion_]() mutable { done.complete(); });

  QPointer<CameraSelectionDialog> self(this);
  discoveryWatch_ = source_->watchDiscovery([self] {
    if (self) self->refresh();
  });
  refresh();
}

CameraSelectionDialog::~CameraSelectionDialog() {
  discoveryWatch_.reset();
  completion_.complete();
}

void CameraSelectionDialog::show() {
  open();
  fitPanel();
  QPointer<CameraSelectionDialog> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->isOpen()) spawn(self->source_->discoverCameras());
  });
}

QCoro::Task<> CameraSelectionDialog::showModal(QWidget* context, std::shared_ptr<CameraSelectionSource> source) {
  auto* dialog = new CameraSelectionDialog(context, std::move(source));
  Completer<void> done = dialog->completion();
  dialog->show();
  co_await done;
}

QString CameraSelectionDialog::areaContent() const {
  if (!spinner_->isHidden()) return "loading";
  if (!message_->isHidden()) return "message";
  return "grid";
}

void CameraSelectionDialog::rebuildTitleBar(bool reserveTrailingSpace) {
  if (titleBar_ && titleBar_->reserveTrailingSpace() == reserveTrailingSpace) return;
  delete titleBar_;
  QPointer<CameraSelectionDialog> self(this);
  titleBar_ = new DialogTitleBar(
      reserveTrailingSpace,
      [self] {
        if (self) self->closeDialog();
      },
      frame_);
  titleBar_->setGeometry(0, 0, frame_->width(), kSelectionTitleBarHeight);
  titleBar_->lower();
  titleBar_->show();
}

void CameraSelectionDialog::refresh() {
  const CameraDiscoveryState state = source_->discoveryState();
  const auto show = [this](QWidget* shown) {
    spinner_->setVisible(shown == spinner_);
    message_->setVisible(shown == message_);
    grid_->setVisible(shown == grid_);
  };
  int pages = 0;
  if (state.isLoading()) {
    show(spinner_);
  } else if (state.hasError()) {
    message_->setText(QString("Error discovering cameras: ") + QString::fromStdString(state.errorText()));
    show(message_);
    scheduleReplacement();
  } else {
    const auto& entity = state.value();
    if (!entity || entity->deviceEntries().empty()) {
      message_->setText(kNoCamerasText);
      show(message_);
      scheduleReplacement();
    } else {
      pages = CameraSelectionPaging::pageCount(static_cast<int>(entity->deviceEntries().size()));
      showGrid(entity->deviceEntries());
      show(grid_);
    }
  }
  const int n = state.hasData() && state.value() ? static_cast<int>(state.value()->deviceEntries().size()) : 0;
  rebuildTitleBar(pages > 1);
  back_->setVisible(CameraSelectionPaging::showsBack(n, currentPage_));
  next_->setVisible(CameraSelectionPaging::showsNext(n, currentPage_));
  layoutFrame(frame_->size());
}

void CameraSelectionDialog::showGrid(const std::vector<std::string>& entries) {
  const int n = static_cast<int>(entries.size());
  for (int row = 0; row < CameraSelectionPaging::kRows; ++row) {
    for (int column = 0; column < CameraSelectionPaging::kColumns; ++column) {
      const int index = CameraSelectionPaging::slotIndex(currentPage_, row, column);
      auto* button = slots_[static_cast<size_t>(row * CameraSelectionPaging::kColumns + column)];
      if (index < n) {
        const auto info = CameraSelectionHelper::parseCameraInfo(shownCameraName(entries[static_cast<size_t>(index)]));
        QPointer<CameraSelectionDialog> self(this);
        button->setCamera(info.at("deviceName"), info.at("cameraId"), CameraButtonState::normal, [self, index] {
          if (self) self->onCameraSelected(index);
        });
      } else {
        button->setCamera({}, {}, CameraButtonState::disabled, nullptr);
      }
    }
  }
  // A page that no longer exists is pulled back after this frame.
  if (CameraSelectionPaging::pulledBackPage(n, currentPage_) && !pullBackScheduled_) {
    pullBackScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
      pullBackScheduled_ = false;
      const auto state = source_->discoveryState();
      const int count = state.hasData() && state.value() ? static_cast<int>(state.value()->deviceEntries().size()) : 0;
      if (auto page = CameraSelectionPaging::pulledBackPage(count, currentPage_)) {
        currentPage_ = *page;
        refresh();
      }
    });
  }
}

void CameraSelectionDialog::goToNextPage() {
  const auto state = source_->discoveryState();
  const int n = state.hasData() && state.value() ? static_cast<int>(state.value()->deviceEntries().size()) : 0;
  if (currentPage_ < CameraSelectionPaging::pageCount(n) - 1) {
    ++currentPage_;
    refresh();
  }
}

void CameraSelectionDialog::goToPreviousPage() {
  if (currentPage_ > 0) {
    --currentPage_;
    refresh();
  }
}

void CameraSelectionDialog::onCameraSelected(int index) {
  if (!isOpen() || replacing_) return;
  source_->setSelectedIndex(index);
  spawn(source_->selectCamera(index));
  closeDialog();
}

void CameraSelectionDialog::onDontShowAgainChanged(bool checked) {
  dontShowAgain_ = checked;
  auto holder = ProviderContainer::root().read(cameraSelectionDialogProvider);
  // Stored at once, not when the dialog closes.
  if (checked) {
    spawn(holder->disableDialog());
  } else {
    spawn(holder->enableDialog());
  }
}

void CameraSelectionDialog::scheduleReplacement() {
  if (replacing_) return;
  replacing_ = true;
  QPointer<CameraSelectionDialog> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->isOpen()) return;
    QPointer<QWidget> context = self->parentWidget();
    auto source = self->source_;
    self->closeDialog();
    if (context) spawn(NoCameraDialog::show(context, source));
  });
}

void CameraSelectionDialog::resizeEvent(QResizeEvent* event) {
  OverlayDialog::resizeEvent(event);
  fitPanel();
}

void CameraSelectionDialog::fitPanel() {
  // Never larger than the window: at the minimum window size the dialog shrinks to fit.
  QRect geometry(0, 0, std::min(kWidth, width()), std::min(kHeight, height()));
  geometry.moveCenter(rect().center());
  panel()->setGeometry(geometry);
}

void CameraSelectionDialog::layoutFrame(QSize size) {
  const int w = size.width();
  const int h = size.height();
  titleBar_->setGeometry(0, 0, w, kSelectionTitleBarHeight);
  const QSize titleSize = title_->sizeHint();
  title_->setGeometry((w - titleSize.width()) / 2, kSelectionTitleTop, titleSize.width(), titleSize.height());

  const QSize gridSize = grid_->size();
  area_->setGeometry(0, 0, w, h);
  // The camera area spans the frame and takes every press on it, so it lies under the title bar:
  // the window buttons and the drag strip get their clicks.
  titleBar_->lower();
  area_->lower();
  grid_->move((w - gridSize.width()) / 2, (h - gridSize.height()) / 2);
  spinner_->move((w - spinner_->width()) / 2, (h - spinner_->height()) / 2);
  const int messageWidth = std::max(0, w - 2 * kGridSidePadding);
  const int messageHeight = message_->heightForWidth(messageWidth);
  message_->setGeometry(kGridSidePadding, (h - messageHeight) / 2, messageWidth, messageHeight);

  back_->setFixedHeight(h);
  next_->setFixedHeight(h);
  back_->move(0, 0);
  next_->move(w - next_->width(), 0);
  back_->raise();
  next_->raise();

  const QSize boxSize = dontShowBox_->sizeHint();
  dontShowBox_->setGeometry((w - boxSize.width()) / 2, h - kDontShowBottom - boxSize.height(), boxSize.width(),
                            boxSize.height());
  logo_->adjustSize();
  logo_->move(w - kLogoRight - logo_->width(), h - kLogoBottom - logo_->height());
}

}  // namespace kv
