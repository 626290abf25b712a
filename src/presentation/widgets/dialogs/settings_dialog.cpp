#include "presentation/widgets/dialogs/settings_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

namespace {
constexpr int kPadding = 20;
}

QLabel* dialogLabel(const QString& text, double size, int weight, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  applyTextStyle(label, TextStyle{size, weight, color});
  return label;
}

SettingsDialog::SettingsDialog(QWidget* context, const QString& title, int width, bool withCloseButton)
    : OverlayDialog(context, true) {
  panel()->setObjectName("settingsDialogPanel");
  panel()->setAttribute(Qt::WA_StyledBackground);
  panel()->setFixedWidth(width);
  auto* column = new QVBoxLayout(panel());
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(16);

  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(0, 0, 0, 0);
  title_ = new QLabel(title, panel());
  titleRow->addWidget(title_, 1);
  if (withCloseButton) {
    ButtonFactory::IconActionOptions options;
    options.isBackgroundTransparent = true;
    options.iconSize = 40;
    QPointer<SettingsDialog> self(this);
    close_ = ButtonFactory::createIconActionButton(
        FontIcon::close,
        [self] {
          if (self) self->closeDialog();
        },
        options, panel());
    titleRow->addWidget(close_, 0, Qt::AlignTop);
    setCancelButton(close_);
  } else {
    setCancelAction({nullptr, [this] { closeDialog(); }});
  }
  column->addLayout(titleRow);
  content_ = new QVBoxLayout;
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(12);
  column->addLayout(content_);

  connect(this, &OverlayDialog::closed, this, [done = completion_]() mutable { done.complete(); });
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    panel()->setStyleSheet(QString("#settingsDialogPanel { background-color: white; border: 2px solid %1; }")
                               .arg(theme.hoverColor.name(QColor::HexArgb)));
    applyTextStyle(title_, TextStyle{24, 700, theme.primaryColor});
    if (close_) close_->setIconColor(theme.primaryColor);
    applyTheme(theme);
  });
}

SettingsDialog::~SettingsDialog() { completion_.complete(); }

QCoro::Task<> SettingsDialog::openAndWait(SettingsDialog* dialog) {
  Completer<void> done = dialog->completion();
  dialog->open();
  co_await done;
}

}  // namespace kv
