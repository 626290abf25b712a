/*
 * Shows a widget's tooltip as a child box of that widget's own window. An event filter on the
 * application sees every widget's events: entering a widget that has a tooltip arms the delay
 * timer, and the timeout builds and places the box. target_ is set from arm() until hide(), so it
 * covers both the wait and the shown tip, and hide() ends either one. Both pointers are QPointers,
 * because the target or the window that owns the box may be destroyed first.
 */
#include "presentation/widgets/common/window_tool_tips.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>

#include "presentation/theme/theme_colors.h"

namespace kv {

namespace {
constexpr int kPaddingX = 8;
constexpr int kPaddingY = 4;
constexpr int kMinHeight = 24;
constexpr int kTipGap = 4;
constexpr int kMargin = 4;
// Grey 700 at 90 % opacity with white text, corners of radius 4.
const QColor kFill(0x61, 0x61, 0x61, 230);
}  // namespace

// The box: blended into the window's own pixels, so it reads on any X server.
class WindowToolTipBox : public QWidget {
 public:
  // The font is set before measuring, so the size fits what paintEvent() draws. Text wraps at 600
  // pixels; a text of 80 x 14 gives a box of 96 x 24, since 14 + 8 is below the minimum height.
  WindowToolTipBox(const QString& text, QWidget* window) : QWidget(window), text_(text) {
    setObjectName("windowToolTip");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(interFont(12, 400));
    const QRect bounds =
        QFontMetrics(font()).boundingRect(QRect(0, 0, 600, 400), Qt::AlignLeft | Qt::TextWordWrap, text_);
    resize(bounds.width() + 2 * kPaddingX, std::max(kMinHeight, bounds.height() + 2 * kPaddingY));
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(box, kFill);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text_);
  }

 private:
  QString text_;
};

// The static initialiser runs once, so the filter is installed once however often this is called.
// qApp must exist by then, as it becomes the parent.
WindowToolTips* WindowToolTips::install() {
  static WindowToolTips* installed = [] {
    auto* tips = new WindowToolTips();
    qApp->installEventFilter(tips);
    return tips;
  }();
  return installed;
}

WindowToolTips* WindowToolTips::instance() { return install(); }

WindowToolTips::WindowToolTips() : QObject(qApp) {
  delay_.setSingleShot(true);
  delay_.setInterval(kDelayMs);
  connect(&delay_, &QTimer::timeout, this, &WindowToolTips::show);
}

QWidget* WindowToolTips::shownBox() const { return box_ && box_->isVisible() ? box_.data() : nullptr; }

QString WindowToolTips::shownText() const { return shownBox() ? box_->text() : QString(); }

bool WindowToolTips::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::ToolTip:
      // Never the toolkit's own tooltip window.
      return true;
    case QEvent::Enter:
      if (!widget->toolTip().isEmpty()) arm(widget);
      break;
    case QEvent::Leave:
    case QEvent::Hide:
      if (widget == target_) hide();
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
      // With target_ cleared, the tip stays away until the pointer enters a widget again.
      if (target_) hide();
      break;
    default:
      break;
  }
  return false;
}

void WindowToolTips::arm(QWidget* target) {
  hide();
  target_ = target;
  // Every Enter comes through here; the unique connection keeps repeated visits from adding
  // further ones.
  connect(target, &QObject::destroyed, this, &WindowToolTips::hide, Qt::UniqueConnection);
  delay_.start();
}

void WindowToolTips::show() {
  QWidget* target = target_;
  // The target may have gone, been hidden or lost its text during the delay.
  if (!target || !target->isVisible() || target->toolTip().isEmpty()) return;
  QWidget* window = target->window();
  delete box_.data();
  box_ = new WindowToolTipBox(target->toolTip(), window);
  // Centred under the widget; above it when there is no room below; always inside the window.
  const QRect area(target->mapTo(window, QPoint(0, 0)), target->size());
  int x = area.center().x() - box_->width() / 2;
  int y = area.bottom() + 1 + kTipGap;
  // bottom() is the last row inside the area, hence the + 1 above. In a window 600 high, a target
  // on rows 561 to 580 and a box 24 high give y = 585; 609 passes 596, so the box goes to 561 - 4
  // - 24 = 533.
  if (y + box_->height() > window->height() - kMargin) y = area.top() - kTipGap - box_->height();
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow; a window too small for the box puts it at the margin.
  x = std::clamp(x, kMargin, std::max(kMargin, window->width() - box_->width() - kMargin));
  y = std::clamp(y, kMargin, std::max(kMargin, window->height() - box_->height() - kMargin));
  box_->move(x, y);
  box_->show();
  box_->raise();
}

void WindowToolTips::hide() {
  delay_.stop();
  target_ = nullptr;
  if (box_) {
    box_->hide();
    box_->deleteLater();
    box_ = nullptr;
  }
}

}  // namespace kv
