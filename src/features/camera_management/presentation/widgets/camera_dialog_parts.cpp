#include "features/camera_management/presentation/widgets/camera_dialog_parts.h"

#include <QHBoxLayout>
#include <QPainter>

#include "core/platform/state/provider.h"
#include "presentation/providers/logo_provider.h"
#include "presentation/widgets/common/focus_mark.h"
#include "presentation/widgets/common/logo_builder.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

namespace {
constexpr int kTileBoxSize = 18;
constexpr int kTileBoxGap = 8;
constexpr int kTileMarkSpace = 6;  // room for the focus mark around the text
}  // namespace

CameraDialogFrame::CameraDialogFrame(QSize preferredSize, QWidget* parent)
    : QWidget(parent), preferred_(preferredSize) {
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    update();
  });
}

void CameraDialogFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme_.primaryColor);
  QPen pen(theme_.buttonColor, 2);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void CameraDialogFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (onResize_) onResize_(size());
}

TickBox::TickBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setFont(AppTheme::contentStyle().font());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

QSize TickBox::sizeHint() const {
  const QFontMetrics metrics(font());
  return {kTileBoxSize + kTileBoxGap + metrics.horizontalAdvance(text()) + 2 + kTileMarkSpace,
          std::max(kTileBoxSize, metrics.height()) + 4 + kTileMarkSpace};
}

void TickBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(1, (height() - kTileBoxSize) / 2.0, kTileBoxSize - 2, kTileBoxSize - 2);
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(colors::kAccentOrange));
    painter.drawRoundedRect(box, 2, 2);
    QPen tick(Qt::white, 2);
    tick.setCapStyle(Qt::RoundCap);
    tick.setJoinStyle(Qt::RoundJoin);
    painter.setPen(tick);
    painter.setBrush(Qt::NoBrush);
    const QPointF a(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
    const QPointF b(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
    const QPointF c(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
    painter.drawPolyline(QVector<QPointF>{a, b, c});
  } else {
    painter.setPen(QPen(argb(colors::kText), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 2, 2);
  }
  const TextStyle style = AppTheme::contentStyle();
  painter.setFont(style.font());
  painter.setPen(style.color);
  painter.drawText(QRect(kTileBoxSize + kTileBoxGap, 0, width() - kTileBoxSize - kTileBoxGap, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
  if (hasFocus()) {
    const double left = kTileBoxSize + kTileBoxGap - kTileMarkSpace;
    focus_mark::paint(painter, QRectF(left, 0, width() - left, height()), style.color);
  }
}

CornerLogo::CornerLogo(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto holder = ProviderContainer::root().read(logoProvider);
  connect(holder.get(), &NotifierBase::changed, this, &CornerLogo::rebuild);
  rebuild();
}

void CornerLogo::rebuild() {
  auto holder = ProviderContainer::root().read(logoProvider);
  delete logo_;
  logo_ = LogoBuilder::buildLogo(holder->customSvgPath(), holder->customText(), holder->logoMode(),
                                 LogoAlignment::start, this);
  layout()->addWidget(logo_);
  adjustSize();
}

}  // namespace kv
