#pragma once

#include <QString>
#include <QWidget>

#include "presentation/theme/theme_colors.h"

class QLineEdit;

namespace kv {

class FieldFrame;

// A one-line text entry of the settings dialogs, 35 high, in the look of the file selector
// field: primary-colour text, a grey 1 px border that turns 3.5 px hover colour while focused.
class DialogTextField : public QWidget {
  Q_OBJECT
 public:
  explicit DialogTextField(const QString& hint, QWidget* parent = nullptr);

  QLineEdit* lineEdit() const { return field_; }
  QString text() const;
  void setText(const QString& text);
  void setEditable(bool editable);
  bool isEditable() const { return editable_; }

 private:
  void applyLook();

  QLineEdit* field_ = nullptr;
  FieldFrame* frame_ = nullptr;
  ThemeColors theme_;
  bool editable_ = true;
  bool focused_ = false;
};

// "rgba(r, g, b, a)" for style sheets.
QString styleSheetColor(const QColor& color);

}  // namespace kv
