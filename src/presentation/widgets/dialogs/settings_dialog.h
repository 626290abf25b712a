#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include "core/platform/async.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/dialogs/overlay_dialog.h"

class QLabel;
class QVBoxLayout;

namespace kv {

class ActionButton;

// The frame of the settings dialogs: a white panel of a fixed width with a border in the theme's
// hover colour, a title in the primary colour and, when asked, a close button at the right.
// A click outside closes it unless the subclass refuses; Escape presses the close button (or
// closes a dialog without one). Completes when it closes.
class SettingsDialog : public OverlayDialog {
  Q_OBJECT
 public:
  SettingsDialog(QWidget* context, const QString& title, int width, bool withCloseButton = true);
  ~SettingsDialog() override;

  Completer<void> completion() const { return completion_; }
  QLabel* titleLabel() const { return title_; }
  ActionButton* closeButton() const { return close_; }
  const ThemeColors& theme() const { return theme_; }

  // Opens `dialog` and waits until it closes.
  static QCoro::Task<> openAndWait(SettingsDialog* dialog);

 protected:
  // The column under the title row.
  QVBoxLayout* content() const { return content_; }
  // Called on every theme change after the frame has been recoloured.
  virtual void applyTheme(const ThemeColors&) {}

 private:
  Completer<void> completion_;
  ThemeColors theme_;
  QLabel* title_ = nullptr;
  ActionButton* close_ = nullptr;
  QVBoxLayout* content_ = nullptr;
};

// A label in the dialogs' text style: "Inter" `size` at `weight` in `color`.
QLabel* dialogLabel(const QString& text, double size, int weight, const QColor& color, QWidget* parent);

}  // namespace kv
