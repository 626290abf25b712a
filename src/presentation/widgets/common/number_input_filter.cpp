#include "presentation/widgets/common/number_input_filter.h"

#include <QLineEdit>
#include <memory>

#include "presentation/input/number_input_formatter.h"

namespace kv {

void attachNumberInputFormatter(QLineEdit* field) {
  auto previous =
      std::make_shared<TextEditingValue>(TextEditingValue::collapsed(field->text(), field->cursorPosition()));
  QObject::connect(field, &QLineEdit::textEdited, field, [field, previous](const QString& text) {
    const int caret = field->cursorPosition();
    const TextEditingValue proposed{text, caret, caret};
    const TextEditingValue formatted = NumberInputFormatter::formatEditUpdate(*previous, proposed);
    if (formatted.text != text) {
      field->setText(formatted.text);
    }
    field->setCursorPosition(formatted.selectionBase);
    if (formatted.selectionExtent != formatted.selectionBase) {
      field->setSelection(formatted.selectionBase, formatted.selectionExtent - formatted.selectionBase);
    }
    *previous = formatted;
  });
}

}  // namespace kv
