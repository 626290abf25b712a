#include "presentation/widgets/settings_menu/app_settings_menu.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/widgets/svg_helper.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

namespace {

constexpr int kItemWidth = AppSettingsMenu::kWidth;
constexpr int kItemHeight = AppSettingsMenu::kHeight;
constexpr int kPadding = 12;
constexpr int kGap = 16;
constexpr double kFontIconSize = 26;
constexpr double kSvgIconSize = 19;

QColor textColor() { return argb(colors::kText); }

std::map<SettingsMenuEntry, AppSettingsMenu::DialogOpener>& openers() {
  static std::map<SettingsMenuEntry, AppSettingsMenu::DialogOpener> registered;
  return registered;
}

QColor fillFor(const ThemeColors& theme, bool pressed, bool hovered) {
  if (pressed) return theme.pressedColor;
  if (hovered) return theme.hoverColor;
  return theme.buttonColor;
}

QLabel* makeLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  const TextStyle style = AppTheme::contentStyle().withColor(textColor());
  label->setFont(style.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.color);
  label->setPalette(palette);
  label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  return label;
}

QWidget* makeIcon(const QString& name, double size, QWidget* parent) {
  QWidget* icon = SvgHelper::loadSvg(name, textColor(), size, size)->createWidget(parent);
  icon->setFixedSize(static_cast<int>(size), static_cast<int>(size));
  icon->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  return icon;
}

QHBoxLayout* itemRow(QWidget* owner) {
  auto* row = new QHBoxLayout(owner);
  row->setContentsMargins(kPadding, 0, kPadding, 0);
  row->setSpacing(kGap);
  return row;
}

bool isUnder(const QPointF& globalPos, const QWidget* widget) {
  return widget && widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(globalPos).toPoint());
}

}  // namespace

// ---- SettingsMenuItem ----

SettingsMenuItem::SettingsMenuItem(const QString& iconName, double iconSize, const QString& label,
                                   std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setFixedSize(kItemWidth, kItemHeight);
  auto* row = itemRow(this);
  row->addWidget(makeIcon(iconName, iconSize, this));
  label_ = makeLabel(label, this);
  row->addWidget(label_, 1);
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    update();
  });
}

QString SettingsMenuItem::label() const { return label_->text(); }
QColor SettingsMenuItem::currentFill() const { return fillFor(theme_, pressed_, hovered_); }

void SettingsMenuItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), currentFill());
}

void SettingsMenuItem::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  update();
  Q_EMIT hovered();
}

void SettingsMenuItem::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  pressed_ = false;
  update();
}

void SettingsMenuItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  pressed_ = true;
  update();
}

void SettingsMenuItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  event->accept();
  const bool wasPressed = pressed_;
  pressed_ = false;
  update();
  if (wasPressed && rect().contains(event->position().toPoint()) && onTap_) {
    auto tap = onTap_;  // the tap may delete this item
    tap();
  }
}

// ---- CheckboxMenuItem ----

CheckboxMenuItem::CheckboxMenuItem(const QString& label, bool isChecked, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), checked_(isChecked) {
  setFixedSize(kItemWidth, kItemHeight);
  auto* row = itemRow(this);
  iconHolder_ = new QWidget(this);
  iconHolder_->setFixedSize(static_cast<int>(kFontIconSize), static_cast<int>(kFontIconSize));
  iconHolder_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  row->addWidget(iconHolder_);
  label_ = makeLabel(label, this);
  row->addWidget(label_, 1);
  updateIcon();
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    update();
  });
}

QString CheckboxMenuItem::label() const { return label_->text(); }
QColor CheckboxMenuItem::currentFill() const { return fillFor(theme_, pressed_, hovered_); }

void CheckboxMenuItem::setChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  updateIcon();
}

void CheckboxMenuItem::updateIcon() {
  delete icon_;
  icon_ = makeIcon(checked_ ? "check_box" : "check_box_outline_blank", kFontIconSize, iconHolder_);
  icon_->move(0, 0);
  icon_->show();
}

void CheckboxMenuItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), currentFill());
}

void CheckboxMenuItem::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  update();
}

void CheckboxMenuItem::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  pressed_ = false;
  update();
}

void CheckboxMenuItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  pressed_ = true;
  update();
}

void CheckboxMenuItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  event->accept();
  const bool wasPressed = pressed_;
  pressed_ = false;
  update();
  if (wasPressed && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

// ---- SettingsMenuPanel ----

SettingsMenuPanel::SettingsMenuPanel(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  column->setSizeConstraint(QLayout::SetFixedSize);
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    update();
  });
}

void SettingsMenuPanel::clear() {
  for (QWidget* item : items_) {
    layout()->removeWidget(item);
    item->hide();
    item->deleteLater();
  }
  items_.clear();
}

void SettingsMenuPanel::addItem(QWidget* item) {
  item->setParent(this);
  layout()->addWidget(item);
  items_.push_back(item);
  item->show();
}

void SettingsMenuPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme_.buttonColor);
  painter.setPen(theme_.hoverColor);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- AppSettingsMenu ----

void AppSettingsMenu::setDialogOpener(SettingsMenuEntry entry, DialogOpener opener) {
  if (opener) {
    openers()[entry] = std::move(opener);
  } else {
    openers().erase(entry);
  }
}

void AppSettingsMenu::clearDialogOpeners() { openers().clear(); }

AppSettingsMenu::AppSettingsMenu(QWidget* parent) : QWidget(parent) {
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  auto* row = itemRow(this);
  row->addWidget(makeIcon("app_settings", kFontIconSize, this));
  row->addWidget(makeLabel("App Settings", this), 1);
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    update();
  });
  watchTab();
}

AppSettingsMenu::~AppSettingsMenu() {
  qApp->removeEventFilter(this);
  delete submenu_.data();
  delete panel_.data();
}

QColor AppSettingsMenu::currentFill() const {
  return hovered_ || isMenuOpen() ? theme_.hoverColor : theme_.buttonColor;
}

void AppSettingsMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), currentFill());
}

void AppSettingsMenu::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  update();
}

void AppSettingsMenu::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  update();
}

void AppSettingsMenu::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  toggleMenu();
}

bool AppSettingsMenu::isMenuOpen() const { return !panel_.isNull(); }
bool AppSettingsMenu::isWidgetSetupOpen() const { return !submenu_.isNull(); }

void AppSettingsMenu::toggleMenu() {
  if (isMenuOpen()) {
    closeMenu();
  } else {
    openMenu();
  }
}

void AppSettingsMenu::openMenu() {
  if (isMenuOpen()) return;
  panel_ = new SettingsMenuPanel(window());
  rebuildMenu();
  panel_->show();
  panel_->raise();
  placePanels();
  qApp->installEventFilter(this);
  update();
}

void AppSettingsMenu::closeMenu() {
  qApp->removeEventFilter(this);
  checks_.clear();
  if (submenu_) {
    submenu_->hide();
    submenu_->deleteLater();
  }
  if (panel_) {
    panel_->hide();
    panel_->deleteLater();
  }
  submenu_ = nullptr;
  panel_ = nullptr;
  widgetSetupItem_ = nullptr;
  update();
}

void AppSettingsMenu::runEntry(SettingsMenuEntry entry) {
  auto it = openers().find(entry);
  if (it == openers().end()) return;
  auto opener = it->second;
  QWidget* context = window();
  closeMenu();
  opener(context);
}

void AppSettingsMenu::rebuildMenu() {
  if (!panel_) return;
  panel_->clear();
  widgetSetupItem_ = nullptr;
  const TabType tab = ProviderContainer::root().read(currentTabProvider);
  auto addDialogEntry = [this](SettingsMenuEntry entry, const QString& icon, double size, const QString& label) {
    if (!openers().count(entry)) return;
    auto* item = new SettingsMenuItem(icon, size, label, [this, entry]() { runEntry(entry); });
    connect(item, &SettingsMenuItem::hovered, this, [this]() {
      if (submenu_) {
        submenu_->hide();
        submenu_->deleteLater();
        submenu_ = nullptr;
        checks_.clear();
      }
    });
    panel_->addItem(item);
  };
  addDialogEntry(SettingsMenuEntry::general, "tune", kFontIconSize, "General");
  if (tab != TabType::simulation) {
    auto* item = new SettingsMenuItem("widget_setup", kSvgIconSize, "Widget Setup", [this]() { openWidgetSetup(); });
    connect(item, &SettingsMenuItem::hovered, this, [this]() { openWidgetSetup(); });
    widgetSetupItem_ = item;
    panel_->addItem(item);
  }
  addDialogEntry(SettingsMenuEntry::colorTheme, "color_theme", kSvgIconSize, "Color Theme");
  addDialogEntry(SettingsMenuEntry::customizeLogo, "watermark", kFontIconSize, "Customize Logo");
  addDialogEntry(SettingsMenuEntry::about, "info", kFontIconSize, "About");
  panel_->adjustSize();
  if (submenu_) {
    if (widgetSetupItem_) {
      rebuildWidgetSetup();
    } else {
      submenu_->hide();
      submenu_->deleteLater();
      submenu_ = nullptr;
      checks_.clear();
    }
  }
  placePanels();
}

void AppSettingsMenu::openWidgetSetup() {
  if (!panel_ || !widgetSetupItem_ || submenu_) return;
  submenu_ = new SettingsMenuPanel(window());
  rebuildWidgetSetup();
  submenu_->show();
  submenu_->raise();
  placePanels();
}

void AppSettingsMenu::rebuildWidgetSetup() {
  if (!submenu_) return;
  submenu_->clear();
  checks_.clear();
  auto& root = ProviderContainer::root();
  const TabType tab = root.read(currentTabProvider);
  for (SectionType section : tabSections(tab)) {
    if (section == SectionType::developerTool) continue;
    const bool visible = root.read(sectionVisibilityProvider(section));
    auto* item = new CheckboxMenuItem(QString::fromStdString(sectionTitle(section)), visible, [section]() {
      ProviderContainer::root().read(layoutProvider)->toggleSectionVisibility(section);
    });
    checks_[section] = item;
    submenu_->addItem(item);
  }
  submenu_->adjustSize();
}

void AppSettingsMenu::placePanels() {
  QWidget* host = window();
  if (!panel_ || !host) return;
  panel_->adjustSize();
  QPoint at = mapTo(host, QPoint(0, height()));
  if (at.x() + panel_->width() > host->width()) at.setX(std::max(0, host->width() - panel_->width()));
  panel_->move(at);
  if (!submenu_ || !widgetSetupItem_) return;
  submenu_->adjustSize();
  QPoint itemAt = widgetSetupItem_->mapTo(host, QPoint(0, 0));
  int x = panel_->x() + panel_->width();
  if (x + submenu_->width() > host->width()) x = panel_->x() - submenu_->width();
  submenu_->move(std::max(0, x), itemAt.y() - 1);
}

void AppSettingsMenu::watchTab() {
  auto& root = ProviderContainer::root();
  tabSubscription_ = root.listen<TabType>(currentTabProvider, [this](const TabType&, const TabType& next) {
    watchSections(next);
    rebuildMenu();
  });
  watchSections(root.read(currentTabProvider));
}

void AppSettingsMenu::watchSections(TabType tab) {
  sectionSubscriptions_.clear();
  auto& root = ProviderContainer::root();
  for (SectionType section : tabSections(tab)) {
    if (section == SectionType::developerTool) continue;
    sectionSubscriptions_.push_back(
        root.listen<bool>(sectionVisibilityProvider(section), [this](const bool&, const bool&) { updateChecks(); }));
  }
}

void AppSettingsMenu::updateChecks() {
  auto& root = ProviderContainer::root();
  for (auto& [section, item] : checks_) item->setChecked(root.read(sectionVisibilityProvider(section)));
}

bool AppSettingsMenu::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && isMenuOpen()) {
    // A press reaches the filter first for the window, then for the widget under the pointer:
    // only where it lands counts, so a press on an item is the item's own.
    const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
    if (watched->isWidgetType() && !isUnder(at, panel_) && !isUnder(at, submenu_) && !isUnder(at, this)) closeMenu();
  } else if (event->type() == QEvent::KeyPress && isMenuOpen()) {
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      closeMenu();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kv
