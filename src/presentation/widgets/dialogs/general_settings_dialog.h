#pragma once

#include <qcoro/qcorotask.h>
#include <QCheckBox>

#include "core/platform/state/provider.h"
#include "presentation/widgets/dialogs/settings_dialog.h"

namespace kv {

// A check box of the settings dialogs: an orange box with a white tick when checked, a border in
// the primary colour otherwise, then its text in the primary colour.
class DialogCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit DialogCheckBox(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  void setColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  QColor color_;
};

// The start-up camera selection switch, applied at once; no OK button.
class GeneralSettingsDialog : public SettingsDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 570;

  explicit GeneralSettingsDialog(QWidget* context);
  static QCoro::Task<> show(QWidget* context);

  DialogCheckBox* startupCheckBox() const { return checkBox_; }

 protected:
  void applyTheme(const ThemeColors& theme) override;

 private:
  void refresh();

  DialogCheckBox* checkBox_ = nullptr;
  ProviderSubscription subscription_;
};

}  // namespace kv
