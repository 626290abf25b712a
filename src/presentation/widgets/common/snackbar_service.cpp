#include "presentation/widgets/common/snackbar_service.h"

#include <QChildEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "presentation/theme/theme_colors.h"

namespace kv {

namespace {
constexpr int kFloatingMargin = 16;
constexpr int kDurationMs = 2000;
// The plain transient message.
constexpr QRgb kNeutralMessage = 0xFF323232;
}  // namespace

SnackbarHost::SnackbarHost(QWidget* window) : QWidget(window) {
  setObjectName("snackbarHost");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  label_ = new QLabel(this);
  label_->setWordWrap(true);
  label_->setFont(interFont(14, 400));
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label_->setPalette(palette);
  layout->addWidget(label_);
  hide();
  window->installEventFilter(this);
  connect(&queue_, &SnackbarQueue::currentChanged, this, &SnackbarHost::showCurrent);
}

void SnackbarHost::showCurrent() {
  const auto& current = queue_.current();
  if (!current) {
    hide();
    return;
  }
  label_->setText(current->message);
  place();
  show();
  raise();
  update();
}

void SnackbarHost::place() {
  QWidget* page = parentWidget();
  if (!page || !queue_.current()) return;
  const bool floating = queue_.current()->behavior == SnackBarBehavior::floating;
  const int margin = floating ? kFloatingMargin : 0;
  const int width = page->width() - 2 * margin;
  const int height = std::max(48, heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
  setGeometry(margin, page->height() - height - margin, width, height);
}

bool SnackbarHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) place();
    // Dialog overlays added to the page later still sit under the bar.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ZOrderChange) {
      QTimer::singleShot(0, this, [this] {
        if (isVisible()) raise();
      });
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SnackbarHost::paintEvent(QPaintEvent*) {
  const auto& current = queue_.current();
  if (!current) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(current->background);
  if (current->behavior == SnackBarBehavior::floating) {
    painter.drawRoundedRect(rect(), 4, 4);
  } else {
    painter.drawRect(rect());
  }
}

SnackbarHost* SnackbarService::hostFor(QWidget* context) {
  QWidget* page = context->window();
  if (auto* host = page->findChild<SnackbarHost*>("snackbarHost", Qt::FindDirectChildrenOnly)) return host;
  return new SnackbarHost(page);
}

void SnackbarService::showError(QWidget* context, const QString& message, std::optional<SnackBarBehavior> behavior) {
  if (!context) return;
  hostFor(context)->queue().enqueue({message, argb(colors::kErrorRed), behavior, kDurationMs});
}

void SnackbarService::showSuccess(QWidget* context, const QString& message) {
  if (!context) return;
  hostFor(context)->queue().enqueue({message, argb(colors::kSuccessGreen), std::nullopt, kDurationMs});
}

void SnackbarService::showMessage(QWidget* context, const QString& message) {
  if (!context) return;
  hostFor(context)->queue().enqueue({message, argb(kNeutralMessage), std::nullopt, kDurationMs});
}

}  // namespace kv
