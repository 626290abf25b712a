#include "presentation/widgets/common/expandable_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "core/widgets/svg_helper.h"
#include "presentation/widgets/common/text_views.h"

namespace kv {

ExpandableSection::ExpandableSection(QString title, QWidget* child, bool initiallyExpanded,
                                     std::optional<TextStyle> titleStyle, double iconSize, QMargins childrenPadding,
                                     QWidget* parent)
    : QWidget(parent), child_(child), expanded_(initiallyExpanded) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_ = new QWidget(this);
  header_->setCursor(Qt::PointingHandCursor);
  header_->installEventFilter(this);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(0, 0, 0, 0);
  header_->setMinimumHeight(48);  // the tile's own height; no padding of its own
  row->setSpacing(8);
  triangle_ = new SvgIcon(triangleIcon(), Qt::white, QSizeF(iconSize, iconSize), header_);
  row->addWidget(triangle_);
  auto* label = new ElidedLabel(std::move(title), titleStyle.value_or(ControlModeTheme::subtitleStyle()), header_);
  row->addWidget(label, 1);
  column->addWidget(header_);

  body_ = new QWidget(this);
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(childrenPadding);
  if (child_) bodyLayout->addWidget(child_);
  column->addWidget(body_);
  body_->setVisible(expanded_);
}

QString ExpandableSection::triangleIcon() const { return expanded_ ? "arrow_drop_down" : "arrow_right"; }

void ExpandableSection::setExpanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  triangle_->setSvg(triangleIcon(), QColor(Qt::white));
  body_->setVisible(expanded_);
  Q_EMIT expansionChanged(expanded_);
}

bool ExpandableSection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == header_ && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && header_->rect().contains(mouse->position().toPoint())) {
      setExpanded(!expanded_);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

namespace {

// The white box of a hover tooltip; it takes no pointer events.
class TooltipBox : public QWidget {
 public:
  TooltipBox(const QString& message, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName("tooltipBox");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);  // 2 px border + 8 px padding
    auto* label = new QLabel(message, this);
    label->setFont(interFont(10, 500));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, argb(0xFF707D8E));
    label->setPalette(palette);
    layout->addWidget(label);
    adjustSize();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(argb(colors::kAccentOrange), 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
};

}  // namespace

CustomHoverTooltip::CustomHoverTooltip(QString message, QString iconSvg, double iconSize, QColor iconColor,
                                       QPointF offset, QWidget* parent)
    : QWidget(parent),
      message_(std::move(message)),
      iconSvg_(std::move(iconSvg)),
      iconSize_(iconSize),
      iconColor_(std::move(iconColor)),
      offset_(offset) {
  const int side = static_cast<int>(std::ceil(iconSize_));
  setFixedSize(side, side);
}

CustomHoverTooltip* CustomHoverTooltip::ospTooltip(QWidget* parent) {
  return new CustomHoverTooltip("OSP: On Sensor Profile", "info", 30, argb(colors::kAccentOrange), QPointF(10, -4),
                                parent);
}

CustomHoverTooltip::~CustomHoverTooltip() { delete box_.data(); }

QWidget* CustomHoverTooltip::tooltipBox() const { return box_ && box_->isVisible() ? box_ : nullptr; }

void CustomHoverTooltip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  SvgHelper::loadSvg(iconSvg_, iconColor_, iconSize_, iconSize_)->paint(painter, rect());
}

void CustomHoverTooltip::enterEvent(QEnterEvent*) {
  hovered_ = true;
  showBox();
}

void CustomHoverTooltip::leaveEvent(QEvent*) {
  hovered_ = false;
  hideBox();
}

void CustomHoverTooltip::hideEvent(QHideEvent*) {
  hovered_ = false;
  hideBox();
}

void CustomHoverTooltip::showBox() {
  // The box overflows the icon: it lives on the window, placed beside the icon.
  QWidget* host = window();
  if (!box_) box_ = new TooltipBox(message_, host);
  const QPoint origin = mapTo(host, QPoint(0, 0));
  box_->move(origin + QPoint(static_cast<int>(std::lround(iconSize_ + offset_.x())),
                             static_cast<int>(std::lround(offset_.y()))));
  box_->show();
  box_->raise();
}

void CustomHoverTooltip::hideBox() {
  if (box_) box_->hide();
}

}  // namespace kv
