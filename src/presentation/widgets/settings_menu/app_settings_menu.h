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

// One 230 x 40 entry: icon, 16 px, label; filled by state (pressed, hovered, rest).
class SettingsMenuItem : public QWidget {
  Q_OBJECT
 public:
  SettingsMenuItem(const QString& iconName, double iconSize, const QString& label, std::function<void()> onTap,
                   QWidget* parent = nullptr);
  QString label() const;
  bool isHovered() const { return hovered_; }
  bool isPressed() const { return pressed_; }
  QColor currentFill() const;

 Q_SIGNALS:
  void hovered();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QLabel* label_;
  std::function<void()> onTap_;
  ThemeColors theme_;
  bool hovered_ = false;
  bool pressed_ = false;
};

// A "Widget Setup" entry: a check box icon that follows the section's visibility, and its label.
// A click runs onTap and leaves the menu open.
class CheckboxMenuItem : public QWidget {
  Q_OBJECT
 public:
  CheckboxMenuItem(const QString& label, bool isChecked, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const;
  bool isChecked() const { return checked_; }
  void setChecked(bool checked);
  bool isHovered() const { return hovered_; }
  bool isPressed() const { return pressed_; }
  QColor currentFill() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void updateIcon();

  QWidget* iconHolder_;
  QWidget* icon_ = nullptr;
  QLabel* label_;
  std::function<void()> onTap_;
  ThemeColors theme_;
  bool checked_;
  bool hovered_ = false;
  bool pressed_ = false;
};

// A square-cornered panel with a border in the hover colour, drawn inside the window.
class SettingsMenuPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsMenuPanel(QWidget* parent);
  void clear();
  void addItem(QWidget* item);
  std::vector<QWidget*> items() const { return items_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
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
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildMenu();
  void rebuildWidgetSetup();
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
