#include "presentation/widgets/dialogs/general_settings_dialog.h"

#include <QPainter>
#include <QVBoxLayout>

#include "core/platform/async.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog_service.h"
#include "features/capture_tools/presentation/providers/camera_selection_dialog_provider.h"
#include "presentation/widgets/common/focus_mark.h"

namespace kv {

namespace {
constexpr int kBoxSize = 22;
constexpr int kBoxGap = 12;
constexpr int kMarkSpace = 6;  // room for the focus mark around the text
}  // namespace

DialogCheckBox::DialogCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setFont(interFont(15, 600));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

QSize DialogCheckBox::sizeHint() const {
  const QFontMetrics metrics(font());
  return {kBoxSize + kBoxGap + metrics.horizontalAdvance(text()) + 2 + kMarkSpace,
          std::max(kBoxSize, metrics.height()) + 8};
}

void DialogCheckBox::setColor(const QColor& color) {
  color_ = color;
  update();
}

void DialogCheckBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(1, (height() - kBoxSize) / 2.0, kBoxSize - 2, kBoxSize - 2);
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(colors::kAccentOrange));
    painter.drawRoundedRect(box, 3, 3);
    QPen tick(Qt::white, 2.4);
    tick.setCapStyle(Qt::RoundCap);
    tick.setJoinStyle(Qt::RoundJoin);
    painter.setPen(tick);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QVector<QPointF>{{box.left() + box.width() * 0.22, box.top() + box.height() * 0.52},
                                          {box.left() + box.width() * 0.42, box.top() + box.height() * 0.72},
                                          {box.left() + box.width() * 0.78, box.top() + box.height() * 0.30}});
  } else {
    painter.setPen(QPen(color_, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 3, 3);
  }
  painter.setFont(font());
  painter.setPen(color_);
  painter.drawText(QRect(kBoxSize + kBoxGap, 0, width() - kBoxSize - kBoxGap, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
  if (hasFocus()) {
    const double left = kBoxSize + kBoxGap - kMarkSpace;
    focus_mark::paint(painter, QRectF(left, 0, width() - left, height()), color_);
  }
}

GeneralSettingsDialog::GeneralSettingsDialog(QWidget* context) : SettingsDialog(context, "General Settings", kWidth) {
  checkBox_ = new DialogCheckBox("Show Camera Selection Dialog at startup", panel());
  content()->addWidget(checkBox_);
  content()->addSpacing(8);
  connect(checkBox_, &QCheckBox::clicked, this, [](bool checked) {
    auto& root = ProviderContainer::root();
    spawn(checked ? CameraSelectionDialogService::enableDialog(root)
                  : CameraSelectionDialogService::disableDialog(root));
  });
  QPointer<GeneralSettingsDialog> self(this);
  subscription_ =
      ProviderContainer::root().listen<bool>(shouldShowCameraSelectionDialogProvider, [self](const bool&, const bool&) {
        if (self) self->refresh();
      });
  applyTheme(theme());
  refresh();
}

QCoro::Task<> GeneralSettingsDialog::show(QWidget* context) {
  co_await openAndWait(new GeneralSettingsDialog(context));
}

void GeneralSettingsDialog::applyTheme(const ThemeColors& theme) {
  if (checkBox_) checkBox_->setColor(theme.primaryColor);
}

void GeneralSettingsDialog::refresh() {
  const bool shown = ProviderContainer::root().read(shouldShowCameraSelectionDialogProvider);
  if (checkBox_->isChecked() != shown) checkBox_->setChecked(shown);
}

}  // namespace kv
