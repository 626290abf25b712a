#include "presentation/widgets/dialogs/theme_selector_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "presentation/providers/theme_provider.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/focus_mark.h"
#include "presentation/widgets/common/text_views.h"

namespace kv {

namespace {
constexpr const char* kTag = "ThemeSelectorDialog";
}

ThemeCard::ThemeCard(ThemeColors theme, QWidget* parent) : QWidget(parent), theme_(std::move(theme)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(12);
  auto* swatch = new QWidget(this);
  swatch->setFixedSize(40, 40);
  swatch->setObjectName("themeSwatch");
  swatch->setAttribute(Qt::WA_StyledBackground);
  swatch->setStyleSheet(
      QString("#themeSwatch { background-color: %1; border-radius: 6px; }").arg(theme_.primaryColor.name()));
  auto* swatchLayout = new QHBoxLayout(swatch);
  swatchLayout->setContentsMargins(8, 8, 8, 8);
  swatchLayout->addWidget(new SvgIcon("palette", QColor(Qt::white), QSizeF(24, 24), swatch));
  row->addWidget(swatch);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  name_ = new QLabel(theme_.name, this);
  applyTextStyle(name_, TextStyle{16, 700, theme_.primaryColor});
  primary_ = new QLabel(primaryText(theme_.primaryColor), this);
  applyTextStyle(primary_, TextStyle{12, 500, argb(colors::kBorderGrey)});
  texts->addWidget(name_);
  texts->addWidget(primary_);
  row->addLayout(texts, 1);
  check_ = new SvgIcon("check", theme_.primaryColor, QSizeF(24, 24), this);
  check_->setFixedSize(24, 24);
  row->addWidget(check_);
  setCurrent(false);
}

QString ThemeCard::primaryText(const QColor& color) {
  return "Primary: #" + QString("%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QChar('0')).toUpper();
}

void ThemeCard::setCurrent(bool current) {
  current_ = current;
  // The mark keeps its place while hidden.
  QSizePolicy policy = check_->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  check_->setSizePolicy(policy);
  check_->setVisible(current);
  update();
}

void ThemeCard::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT chosen();
}

void ThemeCard::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    if (!event->isAutoRepeat()) Q_EMIT chosen();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ThemeCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(current_ ? theme_.primaryColor : argb(colors::kBorderGrey), current_ ? 2.5 : 1));
  painter.setBrush(current_ ? withOpacity(theme_.primaryColor, 0.08) : QColor(Qt::white));
  painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
  if (hasFocus()) focus_mark::paint(painter, QRectF(rect()).adjusted(4, 4, -4, -4), theme_.primaryColor);
}

ThemeSelectorDialog::ThemeSelectorDialog(QWidget* context) : SettingsDialog(context, "Select Theme", kWidth, false) {
  for (const ThemeColors& colors : PredefinedThemes::allThemes()) {
    auto* card = new ThemeCard(colors, panel());
    connect(card, &ThemeCard::chosen, this, [colors] { spawn(choose(colors)); });
    cards_.push_back(card);
    content()->addWidget(card);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPointer<ThemeSelectorDialog> self(this);
  ok_ = ButtonFactory::createMediumThemedTextButton(
      [self] {
        if (self) self->closeDialog();
      },
      "OK", panel());
  buttons->addWidget(ok_);
  setMainButton(ok_);
  content()->addSpacing(8);
  content()->addLayout(buttons);
  subscription_ = ProviderContainer::root().listen(themeProvider, [self] {
    if (self) self->refresh();
  });
  refresh();
}

QCoro::Task<> ThemeSelectorDialog::show(QWidget* context) { co_await openAndWait(new ThemeSelectorDialog(context)); }

void ThemeSelectorDialog::refresh() {
  const QString current = ProviderContainer::root().read(themeProvider)->currentTheme().name;
  for (ThemeCard* card : cards_) card->setCurrent(card->cardTheme().name == current);
}

QCoro::Task<> ThemeSelectorDialog::choose(ThemeColors theme) {
  try {
    auto provider = ProviderContainer::root().read(themeProvider);
    co_await provider->changeTheme(std::move(theme));
  } catch (...) {
    devLogError("Error changing theme: " + errorText(std::current_exception()), kTag);
  }
}

}  // namespace kv
