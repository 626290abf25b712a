/*
 * Wraps a line edit in a frame of fixed height and styles both from the stored theme, editable
 * flag and focus flag; a change to one is stored first and then applied by applyLook().
 */
#include "presentation/widgets/dialogs/dialog_text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>

#include "presentation/theme/control_colors.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/dialogs/overlay_dialog.h"

namespace kv {

// Alpha is written as an integer from 0 to 255, so opaque red gives "rgba(255, 0, 0, 255)".
QString styleSheetColor(const QColor& color) {
  return QString("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

DialogTextField::DialogTextField(const QString& hint, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  field_ = new QLineEdit;
  field_->setPlaceholderText(hint);
  frame_ = new FieldFrame(field_, this);
  frame_->setFixedHeight(35);
  row->addWidget(frame_);
  connect(frame_, &FieldFrame::focusChanged, this, [this](bool focused) {
    focused_ = focused;
    applyLook();
  });
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    applyLook();
  });
}

QString DialogTextField::text() const { return field_->text(); }

void DialogTextField::setText(const QString& text) { field_->setText(text); }

void DialogTextField::setEditable(bool editable) {
  if (editable_ == editable) return;
  editable_ = editable;
  applyLook();
}

void DialogTextField::applyLook() {
  field_->setReadOnly(!editable_);
  // Read-only alone would still let the field take focus, so focus is refused as well.
  field_->setFocusPolicy(editable_ ? Qt::StrongFocus : Qt::NoFocus);
  const TextStyle style = control_colors::fileSelectorTextStyle(theme_, editable_);
  field_->setFont(style.font());
  field_->setStyleSheet(QString("QLineEdit { border: none; padding: 0 12px; background: transparent; color: %1; }")
                            .arg(styleSheetColor(style.color)));
  QPalette palette = field_->palette();
  palette.setColor(QPalette::PlaceholderText, argb(colors::kDisabled));
  field_->setPalette(palette);
  // The focus flag may still be set when the field is made read-only, so both flags must hold
  // before the focused border is drawn.
  const auto border = control_colors::fileSelectorBorder(theme_, editable_, focused_ && editable_);
  frame_->setBorder(border.width, border.color);
}

}  // namespace kv
