/*
 * Shows a settings button that opens a drop-down panel of entries, with a second panel of
 * checkboxes for section visibility beside it. Both panels are children of the window, and
 * AppSettingsMenu creates, places and destroys them. Mouse taps run an entry's callback directly,
 * while keys go through the panel's signals to AppSettingsMenu::choose. While the menu is open, an
 * application-wide event filter closes it on outside presses and redirects stray keys into it.
 * Provider subscriptions rebuild the entries when the tab changes and refresh the checkboxes when
 * a visibility changes.
 */
#include "presentation/widgets/settings_menu/app_settings_menu.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "core/widgets/svg_helper.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/widgets/common/focus_mark.h"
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

// Shared by all menu instances. An entry without an opener here is left out of the menu when it is
// built.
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
  // Mouse events pass through to the item, which tracks the press and release itself.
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

// A null or hidden widget counts as not under the pointer, so callers can pass a panel that is not
// open.
bool isUnder(const QPointF& globalPos, const QWidget* widget) {
  return widget && widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(globalPos).toPoint());
}

}  // namespace

// ---- MenuEntryItem ----

MenuEntryItem::MenuEntryItem(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
  setFixedSize(kItemWidth, kItemHeight);
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    update();
  });
}

QColor MenuEntryItem::currentFill() const { return fillFor(theme_, pressed_, hovered_); }

void MenuEntryItem::activate() {
  if (!onTap_) return;
  auto tap = onTap_;  // the tap may delete this item
  tap();
}

void MenuEntryItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), currentFill());
  if (hasFocus()) focus_mark::paint(painter, QRectF(rect()), textColor());
}

void MenuEntryItem::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  update();
  // AppSettingsMenu opens or closes the checkbox panel on this signal, so the submenu follows the
  // pointer without a click.
  Q_EMIT hovered();
}

void MenuEntryItem::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  pressed_ = false;
  update();
}

void MenuEntryItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  pressed_ = true;
  update();
}

void MenuEntryItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  event->accept();
  // The flag is read and cleared before activate(), because the tap can close the menu this item
  // belongs to. A press that is released outside the item activates nothing.
  const bool wasPressed = pressed_;
  pressed_ = false;
  update();
  if (wasPressed && rect().contains(event->position().toPoint())) activate();
}

// ---- SettingsMenuItem ----

SettingsMenuItem::SettingsMenuItem(const QString& iconName, double iconSize, const QString& label,
                                   std::function<void()> onTap, QWidget* parent)
    : MenuEntryItem(std::move(onTap), parent) {
  auto* row = itemRow(this);
  row->addWidget(makeIcon(iconName, iconSize, this));
  label_ = makeLabel(label, this);
  row->addWidget(label_, 1);
}

QString SettingsMenuItem::label() const { return label_->text(); }

// ---- CheckboxMenuItem ----

CheckboxMenuItem::CheckboxMenuItem(const QString& label, bool isChecked, std::function<void()> onTap, QWidget* parent)
    : MenuEntryItem(std::move(onTap), parent), checked_(isChecked) {
  auto* row = itemRow(this);
  // The holder keeps the icon's place in the row, so updateIcon can swap the icon without touching
  // the layout.
  iconHolder_ = new QWidget(this);
  iconHolder_->setFixedSize(static_cast<int>(kFontIconSize), static_cast<int>(kFontIconSize));
  iconHolder_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  row->addWidget(iconHolder_);
  label_ = makeLabel(label, this);
  row->addWidget(label_, 1);
  updateIcon();
}

QString CheckboxMenuItem::label() const { return label_->text(); }

void CheckboxMenuItem::setChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  updateIcon();
}

void CheckboxMenuItem::updateIcon() {
  // icon_ must be null before the first call, which comes from the constructor; deleting null does
  // nothing.
  delete icon_;
  icon_ = makeIcon(checked_ ? "check_box" : "check_box_outline_blank", kFontIconSize, iconHolder_);
  icon_->move(0, 0);
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  icon_->show();
}

// ---- SettingsMenuPanel ----

SettingsMenuPanel::SettingsMenuPanel(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  // The one-pixel margin leaves room for the border that paintEvent draws.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  // Keeps the panel at the size its layout asks for, so it grows and shrinks with its entries.
  column->setSizeConstraint(QLayout::SetFixedSize);
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    update();
  });
}

void SettingsMenuPanel::clear() {
  // The keyboard stays on the panel while its entries go.
  if (hasKeyboard()) setFocus(Qt::OtherFocusReason);
  for (QWidget* item : items_) {
    layout()->removeWidget(item);
    // Hidden at once but deleted later, so an item whose own handler led here is still alive when
    // that handler returns.
    item->hide();
    item->deleteLater();
  }
  items_.clear();
}

void SettingsMenuPanel::addItem(QWidget* item) {
  // The panel becomes the owner of the item and deletes it in clear() or along with itself.
  item->setParent(this);
  item->setFocusPolicy(Qt::NoFocus);  // the keyboard reaches the entries through the panel only
  layout()->addWidget(item);
  items_.push_back(item);
  item->show();
}

// The marked entry is simply the item with the keyboard focus; no separate index is stored. Gives
// -1 when the focus is on the panel itself or elsewhere.
int SettingsMenuPanel::markedIndex() const {
  const auto at = std::find(items_.begin(), items_.end(), QApplication::focusWidget());
  return at == items_.end() ? -1 : static_cast<int>(at - items_.begin());
}

// A negative index counts from the end, and the result is clamped. With 5 items, -1 becomes 4 and
// so does 7, which lets a rebuild restore an old index even if the list got shorter. An empty
// panel takes the focus itself.
void SettingsMenuPanel::markItem(int index) {
  const int count = static_cast<int>(items_.size());
  if (count == 0) {
    setFocus(Qt::OtherFocusReason);
    return;
  }
  if (index < 0) index += count;
  items_[static_cast<size_t>(std::clamp(index, 0, count - 1))]->setFocus(Qt::OtherFocusReason);
}

bool SettingsMenuPanel::hasKeyboard() const {
  QWidget* focused = QApplication::focusWidget();
  // isAncestorOf is false for the widget itself, hence the separate comparison.
  return focused && (focused == this || isAncestorOf(focused));
}

void SettingsMenuPanel::step(int by) {
  const int count = static_cast<int>(items_.size());
  if (count == 0) return;
  const int at = markedIndex();
  if (at < 0) {
    markItem(by > 0 ? 0 : -1);
  } else {
    // Adding count keeps the left side of the remainder from going negative. With 5 items, a step
    // down from 4 gives 10 % 5 = 0, and a step up from 0 gives 4 % 5 = 4.
    markItem((at + by + count) % count);
  }
}

bool SettingsMenuPanel::focusNextPrevChild(bool next) {
  if (!isVisible()) return QWidget::focusNextPrevChild(next);
  // Tab and Shift+Tab stay in the menu.
  step(next ? 1 : -1);
  return true;
}

// The items do not handle keys, so a key pressed on a marked item propagates up to the panel and
// is handled here.
void SettingsMenuPanel::keyPressEvent(QKeyEvent* event) {
  // No key goes on to the window behind the menu.
  event->accept();
  const int at = markedIndex();
  QWidget* marked = at >= 0 ? items_[static_cast<size_t>(at)] : nullptr;
  switch (event->key()) {
    case Qt::Key_Down:
      step(1);
      break;
    case Qt::Key_Up:
      step(-1);
      break;
    case Qt::Key_Home:
    case Qt::Key_PageUp:
      markItem(0);
      break;
    case Qt::Key_End:
    case Qt::Key_PageDown:
      markItem(-1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Auto-repeat is ignored here and for Escape, so a held key acts once; the arrow keys do
      // repeat.
      if (marked && !event->isAutoRepeat()) Q_EMIT chosen(marked);
      break;
    case Qt::Key_Escape:
      if (!event->isAutoRepeat()) Q_EMIT escapePressed();
      break;
    case Qt::Key_Left:
      Q_EMIT leftPressed();
      break;
    case Qt::Key_Right:
      // The marked item may be null here; the receiver checks it.
      Q_EMIT rightPressed(marked);
      break;
    default:
      break;
  }
}

void SettingsMenuPanel::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void SettingsMenuPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme_.buttonColor);
  painter.setPen(theme_.hoverColor);
  // A one-pixel outline extends one pixel past the rectangle's width and height, so the rectangle
  // is reduced to keep the right and bottom edges inside the panel.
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
  setFocusPolicy(Qt::TabFocus);
  auto* row = itemRow(this);
  row->addWidget(makeIcon("app_settings", kFontIconSize, this));
  row->addWidget(makeLabel("App Settings", this), 1);
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    update();
  });
  // The subscriptions last as long as the button, not just while the menu is open. With the menu
  // closed their handlers find no panel and no checkboxes to update.
  watchTab();
}

// The panels belong to the window, not to this button, so they must be deleted here. If the window
// has destroyed them already, the guarded pointers read null. The filter is removed first, so that
// events caused by the deletion do not reach it.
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
  if (hasFocus()) focus_mark::paint(painter, QRectF(rect()), textColor());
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

void AppSettingsMenu::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool opens =
      key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Down || key == Qt::Key_Up;
  // The keypad modifier is let through because the keypad's Enter key carries it; with another
  // modifier the key is not taken.
  if (!opens || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return QWidget::keyPressEvent(event);
  event->accept();
  if (event->isAutoRepeat()) return;
  openMenu();
  // Up enters the menu at its last entry, the other keys at the first.
  if (panel_) panel_->markItem(key == Qt::Key_Up ? -1 : 0);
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
  // Parented to the window so that the panel can extend beyond the button's own rectangle without
  // being clipped.
  panel_ = new SettingsMenuPanel(window());
  connectPanel(panel_);
  rebuildMenu();
  panel_->show();
  panel_->raise();
  placePanels();
  // The menu owns the keyboard while it is open; Down or Up marks an entry.
  panel_->setFocus(Qt::PopupFocusReason);
  qApp->installEventFilter(this);
  update();
}

void AppSettingsMenu::closeMenu() {
  qApp->removeEventFilter(this);
  // The keyboard goes back to the button before the panels hide, so that it does not move on to
  // a control the user never chose.
  const bool hadKeyboard = (panel_ && panel_->hasKeyboard()) || (submenu_ && submenu_->hasKeyboard());
  if (hadKeyboard) setFocus(Qt::PopupFocusReason);
  // The map points at checkboxes owned by the submenu, so it must not outlive them.
  checks_.clear();
  if (submenu_) {
    submenu_->hide();
    // Deletion is deferred because closeMenu can run inside a signal sent by one of these panels.
    submenu_->deleteLater();
  }
  if (panel_) {
    panel_->hide();
    panel_->deleteLater();
  }
  // Nulled now rather than on deletion, so isMenuOpen() is false at once and a new menu can be
  // opened before the old panels are gone.
  submenu_ = nullptr;
  panel_ = nullptr;
  widgetSetupItem_ = nullptr;
  update();
}

void AppSettingsMenu::closeWidgetSetup() {
  if (!submenu_) return;
  if (submenu_->hasKeyboard()) {
    // The focus returns to the entry that opened the submenu. When rebuildMenu has dropped that
    // entry, the panel takes the focus instead.
    if (widgetSetupItem_) {
      widgetSetupItem_->setFocus(Qt::PopupFocusReason);
    } else if (panel_) {
      panel_->setFocus(Qt::PopupFocusReason);
    }
  }
  submenu_->hide();
  submenu_->deleteLater();
  submenu_ = nullptr;
  checks_.clear();
}

// Used for both panels. The captured guarded pointer tells the handlers which one sent the signal:
// Left acts only in the submenu, and Right only on the Widget Setup entry of the main panel.
void AppSettingsMenu::connectPanel(SettingsMenuPanel* panel) {
  QPointer<SettingsMenuPanel> shown(panel);
  connect(panel, &SettingsMenuPanel::chosen, this, [this, shown](QWidget* item) {
    if (shown) choose(shown, item);
  });
  // Escape closes the submenu first, then the menu.
  connect(panel, &SettingsMenuPanel::escapePressed, this, [this] {
    if (submenu_) {
      closeWidgetSetup();
    } else {
      closeMenu();
    }
  });
  connect(panel, &SettingsMenuPanel::leftPressed, this, [this, shown] {
    if (shown && shown == submenu_) closeWidgetSetup();
  });
  connect(panel, &SettingsMenuPanel::rightPressed, this, [this, shown](QWidget* item) {
    if (shown && shown == panel_ && item && item == widgetSetupItem_) choose(shown, item);
  });
}

// The keyboard's way of choosing an entry. Opening Widget Setup from here moves the mark to the
// first checkbox, whereas opening it by hover or click leaves the keyboard where it was.
void AppSettingsMenu::choose(SettingsMenuPanel* panel, QWidget* item) {
  if (panel == panel_ && item == widgetSetupItem_) {
    openWidgetSetup();
    if (submenu_) submenu_->markItem(0);
    return;
  }
  if (auto* entry = qobject_cast<MenuEntryItem*>(item)) entry->activate();
}

void AppSettingsMenu::runEntry(SettingsMenuEntry entry) {
  auto it = openers().find(entry);
  if (it == openers().end()) return;
  // The opener is copied so that it stays valid even if the registry changes while it runs. The
  // menu closes before the call, so the event filter is gone and the focus is settled by the time
  // a dialog appears.
  auto opener = it->second;
  QWidget* context = window();
  closeMenu();
  opener(context);
}

void AppSettingsMenu::rebuildMenu() {
  if (!panel_) return;
  // Must be read before clear(), which moves the focus from the item to the panel.
  const int marked = panel_->markedIndex();
  panel_->clear();
  widgetSetupItem_ = nullptr;
  const TabType tab = ProviderContainer::root().read(currentTabProvider);
  auto addDialogEntry = [this](SettingsMenuEntry entry, const QString& icon, double size, const QString& label) {
    if (!openers().count(entry)) return;
    auto* item = new SettingsMenuItem(icon, size, label, [this, entry]() { runEntry(entry); });
    connect(item, &SettingsMenuItem::hovered, this, [this]() { closeWidgetSetup(); });
    panel_->addItem(item);
  };
  addDialogEntry(SettingsMenuEntry::general, "tune", kFontIconSize, "General");
  // The simulation tab gets no Widget Setup entry. widgetSetupItem_ then stays null, which also
  // keeps the submenu from opening.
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
  // The mark is restored by position, not by entry. With all five entries shown, About is at index
  // 4; after a switch to the simulation tab four remain, and the clamp to 3 lands on About again.
  if (marked >= 0) panel_->markItem(marked);
  // An open submenu still lists the old tab's sections, so it is refilled, or closed if its entry
  // is gone.
  if (submenu_) {
    if (widgetSetupItem_) {
      rebuildWidgetSetup();
    } else {
      closeWidgetSetup();
    }
  }
  placePanels();
}

void AppSettingsMenu::openWidgetSetup() {
  // Hovering the entry again while the submenu is open does nothing, so its checkboxes and mark
  // are kept.
  if (!panel_ || !widgetSetupItem_ || submenu_) return;
  submenu_ = new SettingsMenuPanel(window());
  connectPanel(submenu_);
  rebuildWidgetSetup();
  submenu_->show();
  submenu_->raise();
  placePanels();
}

void AppSettingsMenu::rebuildWidgetSetup() {
  if (!submenu_) return;
  const int marked = submenu_->markedIndex();
  submenu_->clear();
  checks_.clear();
  auto& root = ProviderContainer::root();
  const TabType tab = root.read(currentTabProvider);
  for (SectionType section : tabSections(tab)) {
    // watchSections skips the same section; the two loops must agree for each checkbox to have a
    // subscription that updates it.
    if (section == SectionType::developerTool) continue;
    const bool visible = root.read(sectionVisibilityProvider(section));
    // The tap changes only the provider's state. The check mark follows when the visibility
    // subscription calls updateChecks, so the box shows the stored state.
    auto* item = new CheckboxMenuItem(QString::fromStdString(sectionTitle(section)), visible, [section]() {
      ProviderContainer::root().read(layoutProvider)->toggleSectionVisibility(section);
    });
    checks_[section] = item;
    submenu_->addItem(item);
  }
  submenu_->adjustSize();
  if (marked >= 0) submenu_->markItem(marked);
}

void AppSettingsMenu::placePanels() {
  QWidget* host = window();
  if (!panel_ || !host) return;
  panel_->adjustSize();
  // The panel opens under the button's left edge and shifts left if it would cross the window's
  // right edge. For example, with a window 800 wide, a button at 700 and a panel 200 wide, 900
  // exceeds 800 and x becomes 600.
  QPoint at = mapTo(host, QPoint(0, height()));
  if (at.x() + panel_->width() > host->width()) at.setX(std::max(0, host->width() - panel_->width()));
  panel_->move(at);
  if (!submenu_ || !widgetSetupItem_) return;
  submenu_->adjustSize();
  QPoint itemAt = widgetSetupItem_->mapTo(host, QPoint(0, 0));
  int x = panel_->x() + panel_->width();
  // No room on the right, so the submenu goes to the panel's left. With the panel at 600 and both
  // 200 wide, 1000 exceeds 800 and x becomes 400.
  if (x + submenu_->width() > host->width()) x = panel_->x() - submenu_->width();
  // One pixel up makes up for the submenu's top margin, so its first row lines up with the entry.
  submenu_->move(std::max(0, x), itemAt.y() - 1);
}

void AppSettingsMenu::watchTab() {
  auto& root = ProviderContainer::root();
  tabSubscription_ = root.listen<TabType>(currentTabProvider, [this](const TabType&, const TabType& next) {
    watchSections(next);
    rebuildMenu();
  });
  // Subscribes to the sections of the tab that is current now, without waiting for a tab change.
  watchSections(root.read(currentTabProvider));
}

void AppSettingsMenu::watchSections(TabType tab) {
  // Drops the previous tab's subscriptions, so the list holds those of one tab at a time.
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
  // Reads all the shown boxes again whichever section changed; setChecked returns early for those
  // that did not.
  for (auto& [section, item] : checks_) item->setChecked(root.read(sectionVisibilityProvider(section)));
}

bool AppSettingsMenu::isInMenu(const QWidget* widget) const {
  for (const QWidget* own :
       {static_cast<const QWidget*>(panel_.data()), static_cast<const QWidget*>(submenu_.data())}) {
    if (own && (widget == own || own->isAncestorOf(widget))) return true;
  }
  return false;
}

// Returns true when the event is to be swallowed. Needs an open panel_, which eventFilter checks
// beforehand. Widgets in other top-level windows are left alone, so a separate dialog keeps its
// own keys.
bool AppSettingsMenu::filterOutsideEvent(QWidget* widget, QEvent* event) {
  if (widget == this || isInMenu(widget) || widget->window() != window()) return false;
  if (event->type() == QEvent::FocusIn) {
    // Something else took the keyboard (a dialog opened over the window): the menu closes.
    closeMenu();
    return false;
  }
  // A key on its way past the menu goes to the menu.
  SettingsMenuPanel* target = submenu_ && submenu_->hasKeyboard() ? submenu_.data() : panel_.data();
  QWidget* receiver = target->focusWidget() && target->isAncestorOf(target->focusWidget())
                          ? target->focusWidget()
                          : static_cast<QWidget*>(target);
  if (event->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes Qt deliver the key as an ordinary press instead of triggering a
    // shortcut of the window.
    event->accept();
  } else {
    // The menu gets a copy and the original stops here. Sending the copy passes through this
    // filter again, but its receiver is inside the menu, so the first check lets it through and
    // there is no loop.
    std::unique_ptr<QEvent> copy(event->clone());
    QCoreApplication::sendEvent(receiver, copy.get());
  }
  return true;
}

bool AppSettingsMenu::eventFilter(QObject* watched, QEvent* event) {
  if (!isMenuOpen() || !watched->isWidgetType()) return QWidget::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress) {
    // A press reaches the filter first for the window, then for the widget under the pointer:
    // only where it lands counts, so a press on an item is the item's own.
    const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
    // The button is excluded because its own press handler toggles the menu: closing it here first
    // would make that handler open it again. The press is not swallowed, so the widget under the
    // pointer still receives it.
    if (!isUnder(at, panel_) && !isUnder(at, submenu_) && !isUnder(at, this)) closeMenu();
  } else if (type == QEvent::FocusIn || type == QEvent::KeyPress || type == QEvent::KeyRelease ||
             type == QEvent::ShortcutOverride) {
    if (filterOutsideEvent(static_cast<QWidget*>(watched), event)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kv
