#pragma once

// The "App Settings" menu of the title bar: the settings dialogs and, in the Settings and Tools
// tabs, the "Widget Setup" submenu that hides and shows the tab's sections.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/platform/state/provider.h"
#include "presentation/models/layout_models.h"
#include "presentation/theme/theme_colors.h"

class QLabel;

namespace kv {

// The entries that open a dialog. An entry is shown only once its dialog has been registered.
enum class SettingsMenuEntry { general, colorTheme, customizeLogo, about };

// One 230 x 40 entry of a menu panel, filled by state (pressed, hovered, rest). A click runs its
// action, and so does Enter or Space while it has the keyboard, which its focus mark shows.
class MenuEntryItem : public QWidget {
  Q_OBJECT
 public:
  bool isHovered() const { return hovered_; }
  bool isPressed() const { return pressed_; }
  QColor currentFill() const;
  // Runs the entry's action, as a click does.
  void activate();

 Q_SIGNALS:
  void hovered();

 protected:
  MenuEntryItem(std::function<void()> onTap, QWidget* parent);
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
  ThemeColors theme_;
  bool hovered_ = false;
  bool pressed_ = false;
};

// An entry that opens a dialog or the submenu: icon, 16 px, label.
class SettingsMenuItem : public MenuEntryItem {
  Q_OBJECT
 public:
  SettingsMenuItem(const QString& iconName, double iconSize, const QString& label, std::function<void()> onTap,
                   QWidget* parent = nullptr);
  QString label() const;

 private:
  QLabel* label_;
};

// A "Widget Setup" entry: a check box icon that follows the section's visibility, and its label.
// Choosing it runs onTap and leaves the menu open.
class CheckboxMenuItem : public MenuEntryItem {
  Q_OBJECT
 public:
  CheckboxMenuItem(const QString& label, bool isChecked, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const;
  bool isChecked() const { return checked_; }
  void setChecked(bool checked);

 private:
  void updateIcon();

  QWidget* iconHolder_;
  QWidget* icon_ = nullptr;
  QLabel* label_;
  bool checked_;
};

// A square-cornered panel with a border in the hover colour, drawn inside the window. While it
// has the keyboard it keeps every key: Up and Down (also Tab and Shift+Tab, Home and End) move
// the keyboard among its entries, Enter and Space choose the marked entry, Escape, Left and Right
// are reported to the menu.
class SettingsMenuPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsMenuPanel(QWidget* parent);
  void clear();
  void addItem(QWidget* item);
  std::vector<QWidget*> items() const { return items_; }

  // The entry with the keyboard, or -1.
  int markedIndex() const;
  // Gives the keyboard to entry `index` (counted from the end when negative).
  void markItem(int index);
  // True when the keyboard is on the panel or one of its entries.
  bool hasKeyboard() const;

 Q_SIGNALS:
  void chosen(QWidget* item);
  void escapePressed();
  void leftPressed();
  void rightPressed(QWidget* item);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void step(int by);

  std::vector<QWidget*> items_;
  ThemeColors theme_;
};

class AppSettingsMenu : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 230;
  static constexpr int kHeight = 40;
  using DialogOpener = std::function<void(QWidget* context)>;

  // Registered by the dialogs' subsystem at start-up; an empty opener removes the entry.
  static void setDialogOpener(SettingsMenuEntry entry, DialogOpener opener);
  static void clearDialogOpeners();

  explicit AppSettingsMenu(QWidget* parent = nullptr);
  ~AppSettingsMenu() override;

  bool isMenuOpen() const;
  // Opens the menu with the keyboard in it; the keyboard goes back to the button when it closes.
  void openMenu();
  void closeMenu();
  void toggleMenu();
  bool isHovered() const { return hovered_; }
  QColor currentFill() const;

  // What is shown now (empty while closed).
  SettingsMenuPanel* menuPanel() const { return panel_; }
  SettingsMenuPanel* widgetSetupPanel() const { return submenu_; }
  bool isWidgetSetupOpen() const;
  void openWidgetSetup();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Enter, Space and Down open the menu with the keyboard on its first entry, Up on its last.
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildMenu();
  void rebuildWidgetSetup();
  void closeWidgetSetup();
  void connectPanel(SettingsMenuPanel* panel);
  void choose(SettingsMenuPanel* panel, QWidget* item);
  // Reports a focus or key event outside the menu while it is open: true takes the key.
  bool filterOutsideEvent(QWidget* widget, QEvent* event);
  bool isInMenu(const QWidget* widget) const;
  void placePanels();
  void watchTab();
  void watchSections(TabType tab);
  void updateChecks();
  void runEntry(SettingsMenuEntry entry);

  ThemeColors theme_;
  bool hovered_ = false;
  QPointer<SettingsMenuPanel> panel_;
  QPointer<SettingsMenuPanel> submenu_;
  QPointer<QWidget> widgetSetupItem_;
  std::map<SectionType, CheckboxMenuItem*> checks_;
  ProviderSubscription tabSubscription_;
  std::vector<ProviderSubscription> sectionSubscriptions_;
};

}  // namespace kv
