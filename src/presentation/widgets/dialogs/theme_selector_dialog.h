#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>
#include <vector>

#include "core/platform/state/provider.h"
#include "presentation/widgets/dialogs/settings_dialog.h"

class QLabel;

namespace kv {

class SvgIcon;
class ThemedTextButton;

// One theme of the selector: a swatch, the name in the theme's colour, "Primary: #RRGGBB" and a
// check mark while it is the current theme. A click chooses it.
class ThemeCard : public QWidget {
  Q_OBJECT
 public:
  ThemeCard(ThemeColors theme, QWidget* parent = nullptr);
  const ThemeColors& cardTheme() const { return theme_; }
  void setCurrent(bool current);
  bool isCurrent() const { return current_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* primaryLabel() const { return primary_; }

  // "Primary: #" and the primary colour as six upper-case hexadecimal digits.
  static QString primaryText(const QColor& color);

 Q_SIGNALS:
  void chosen();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Space chooses the card.
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemeColors theme_;
  bool current_ = false;
  QLabel* name_ = nullptr;
  QLabel* primary_ = nullptr;
  SvgIcon* check_ = nullptr;
};

// Picks one of the three colour themes; each choice applies at once and the dialog stays open
// until "OK".
class ThemeSelectorDialog : public SettingsDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 363;

  explicit ThemeSelectorDialog(QWidget* context);
  static QCoro::Task<> show(QWidget* context);

  const std::vector<ThemeCard*>& cards() const { return cards_; }
  ThemedTextButton* okButton() const { return ok_; }

 private:
  void refresh();
  static QCoro::Task<> choose(ThemeColors theme);

  std::vector<ThemeCard*> cards_;
  ThemedTextButton* ok_ = nullptr;
  ProviderSubscription subscription_;
};

}  // namespace kv
