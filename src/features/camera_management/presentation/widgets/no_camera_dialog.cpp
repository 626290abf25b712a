#include "features/camera_management/presentation/widgets/no_camera_dialog.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/widgets/svg_helper.h"
#include "features/camera_management/presentation/widgets/camera_dialog_parts.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/text_views.h"

namespace kv {

namespace {
constexpr const char* kTag = "NoCameraDialog";
constexpr int kNoCameraTitleTop = 60;
constexpr int kSidePadding = 20;
constexpr int kNoCameraGap = 20;
constexpr int kEdge = 12;

}  // namespace

NoCameraDialog::NoCameraDialog(QWidget* context, std::shared_ptr<CameraSelectionSource> source)
    : OverlayDialog(context, true), source_(source ? std::move(source) : CameraSelectionSource::fromRoot()) {
  auto* panelLayout = new QVBoxLayout(panel());
  panelLayout->setContentsMargins(0, 0, 0, 0);
  frame_ = new CameraDialogFrame(QSize(kWidth, kHeight), panel());
  frame_->setFixedSize(kWidth, kHeight);
  panelLayout->addWidget(frame_);

  title_ = new QLabel("No Camera Detected", frame_);
  applyTextStyle(title_, AppTheme::headerStyle().withSize(36));
  title_->setAlignment(Qt::AlignCenter);

  column_ = new QWidget(frame_);
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
  column->setSpacing(0);
  message_ = new QLabel("Please make sure your device is properly connected to camera.", column_);
  applyTextStyle(message_, AppTheme::contentStyle().withSize(18).withWeight(400));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  column->addWidget(message_);
  column->addSpacing(kNoCameraGap);
  auto* picture = new SvgIconWidget(SvgHelper::loadSvg("camera_button", argb(colors::kDisabled)), column_);
  column->addWidget(picture, 0, Qt::AlignHCenter);
  column->addSpacing(kNoCameraGap);
  link_ = new QLabel("Need help?", column_);
  QFont linkFont = interFont(18, 500);
  linkFont.setUnderline(true);
  link_->setFont(linkFont);
  QPalette linkPalette = link_->palette();
  linkPalette.setColor(QPalette::WindowText, argb(colors::kAccentOrange));
  link_->setPalette(linkPalette);
  link_->setCursor(Qt::PointingHandCursor);
  link_->installEventFilter(this);
  column->addWidget(link_, 0, Qt::AlignHCenter);

  logo_ = new CornerLogo(frame_);

  ButtonFactory::IconActionOptions closeOptions;
  closeOptions.isBackgroundTransparent = true;
  QPointer<NoCameraDialog> self(this);
  close_ = ButtonFactory::createIconActionButton(
      FontIcon::close,
      [self] {
        if (self) self->closeDialog();
      },
      closeOptions, frame_);
  setCancelButton(close_);

  frame_->setOnResize([this](QSize size) { layoutFrame(size); });
  layoutFrame(frame_->size());
  connect(this, &OverlayDialog::closed, this, [done = completion_]() mutable { done.complete(); });

  discoveryWatch_ = source_->watchDiscovery([self] {
    if (self) self->onDiscoveryChanged();
  });
}

NoCameraDialog::~NoCameraDialog() {
  discoveryWatch_.reset();
  completion_.complete();
}

QCoro::Task<> NoCameraDialog::show(QWidget* context, std::shared_ptr<CameraSelectionSource> source) {
  auto* dialog = new NoCameraDialog(context, std::move(source));
  Completer<void> done = dialog->completion();
  dialog->open();
  co_await done;
}

void NoCameraDialog::open() {
  OverlayDialog::open();
  QPointer<NoCameraDialog> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->isOpen()) spawn(self->source_->discoverCameras());
  });
}

QString NoCameraDialog::helpUrl() {
  try {
    if (auto store = PreferenceStore::instance()) {
      if (auto stored = store->getString(kHelpUrlKey); stored && !stored->empty()) {
        return QString::fromStdString(*stored);
      }
    }
  } catch (...) {
  }
  return QString::fromLatin1(kDefaultHelpUrl);
}

void NoCameraDialog::onDiscoveryChanged() {
  if (replacing_ || !isOpen()) return;
  const CameraDiscoveryState state = source_->discoveryState();
  // Loading, errors and empty lists are ignored: only found cameras replace the dialog.
  if (!state.hasData() || !state.value() || state.value()->deviceEntries().empty()) return;
  replacing_ = true;
  QPointer<NoCameraDialog> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->isOpen()) return;
    QPointer<QWidget> context = self->parentWidget();
    auto source = self->source_;
    self->closeDialog();
    if (context) spawn(CameraSelectionDialog::showModal(context, source));
  });
}

void NoCameraDialog::launchHelpUrl() {
  const QString address = helpUrl();
  try {
    const QUrl url(address);
    if (!url.isValid() || !UrlOpener::open(url)) {
      devLogInfo("Could not launch " + address.toStdString(), kTag);
    }
  } catch (...) {
    devLogError("Error launching help URL: " + errorText(std::current_exception()), kTag);
  }
}

bool NoCameraDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == link_ && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && link_->rect().contains(mouse->position().toPoint())) {
      launchHelpUrl();
      return true;
    }
  }
  if (watched == link_ && event->type() == QEvent::MouseButtonPress) return true;
  return OverlayDialog::eventFilter(watched, event);
}

void NoCameraDialog::layoutFrame(QSize size) {
  const int w = size.width();
  const int h = size.height();
  const QSize titleSize = title_->sizeHint();
  title_->setGeometry((w - titleSize.width()) / 2, kNoCameraTitleTop, titleSize.width(), titleSize.height());
  const int columnHeight =
      column_->layout()->heightForWidth(w) > 0 ? column_->layout()->heightForWidth(w) : column_->sizeHint().height();
  column_->setGeometry(0, (h - columnHeight) / 2, w, columnHeight);
  logo_->adjustSize();
  logo_->move(w - kEdge - logo_->width(), h - kEdge - logo_->height());
  close_->move(w - kEdge - close_->width(), kEdge);
  close_->raise();
}

}  // namespace kv
