/*
 * Filters the proposed text down to digits, points and minuses, repairs the sign, then the points,
 * and last picks the caret.
 */
#include "presentation/input/number_input_formatter.h"

namespace kv {

TextEditingValue NumberInputFormatter::formatEditUpdate(const TextEditingValue&, const TextEditingValue& newValue) {
  const QString& proposed = newValue.text;
  if (proposed.isEmpty()) return newValue;

  QString s;
  s.reserve(proposed.size());
  for (QChar c : proposed) {
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') s.append(c);
  }

  const qsizetype minusCount = s.count('-');
  // 1-2 becomes -12, and --5 becomes -5.
  if (minusCount > 1 || (minusCount == 1 && !s.startsWith('-'))) {
    QString digits = s;
    digits.remove('-');
    s = "-" + digits;
  }

  // 1.2.3 becomes 1.23, with the caret at the end.
  if (s.count('.') > 1) {
    const qsizetype first = s.indexOf('.');
    QString rest = s.mid(first + 1);
    rest.remove('.');
    s = s.left(first) + "." + rest;
    return TextEditingValue::collapsed(s, static_cast<int>(s.size()));
  }

  if (s == proposed) return newValue;
  if (s.size() < proposed.size()) return TextEditingValue::collapsed(s, static_cast<int>(s.size()));
  // Only a moved minus gets here: 12- becomes -12 at equal length, so the proposed caret offset
  // still fits.
  return TextEditingValue::collapsed(s, newValue.selectionBase);
}

}  // namespace kv
