/*
 * Provides the two orange-text pieces around a control's rows: a box that swaps a spinner with a
 * message, and a failure line that folds away when empty. Their getters go by the hidden flags,
 * not by actual visibility, so they also answer before the window is shown.
 */
#include "features/property_controls/presentation/widgets/property_status_views.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/widgets/svg_helper.h"
#include "presentation/theme/theme_colors.h"

namespace kv {

namespace {

QString orangeTextSheet() {
  // HexArgb writes #AARRGGBB, which keeps the color's alpha in the style sheet.
  return QStringLiteral("color: %1; background: transparent;").arg(argb(colors::kAccentOrange).name(QColor::HexArgb));
}

QFont messageFont() { return interFont(12, QFont::Normal); }

}  // namespace

PropertyStatusView::PropertyStatusView(QWidget* parent) : QWidget(parent) {
  // A fixed height keeps the content below from jumping when spinner and message swap.
  setFixedHeight(kHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  spinner_ = new SvgLoadingIndicator(this);
  spinner_->setFixedSize(20, 20);
  layout->addWidget(spinner_, 0, Qt::AlignCenter);
  message_ = new QLabel(this);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->setFont(messageFont());
  message_->setStyleSheet(orangeTextSheet());
  layout->addWidget(message_, 1);
  // Neither child is hidden yet; this leaves just the spinner.
  showLoading();
}

void PropertyStatusView::showLoading() {
  message_->hide();
  message_->clear();
  spinner_->show();
}

void PropertyStatusView::showMessage(const QString& message) {
  spinner_->hide();
  message_->setText(message);
  message_->show();
}

bool PropertyStatusView::isLoadingShown() const { return !spinner_->isHidden(); }

QString PropertyStatusView::message() const { return message_->isHidden() ? QString() : message_->text(); }

PropertyFailureLine::PropertyFailureLine(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 0);
  label_ = new QLabel(this);
  label_->setFont(messageFont());
  label_->setStyleSheet(orangeTextSheet());
  label_->setWordWrap(true);
  layout->addWidget(label_);
  hide();
}

void PropertyFailureLine::setFailure(const QString& message) {
  label_->setText(message);
  // Hiding the whole widget, not just the label, also gives up the margin of 4.
  setVisible(!message.isEmpty());
}

QString PropertyFailureLine::text() const { return isHidden() ? QString() : label_->text(); }

}  // namespace kv
