#pragma once

#include <QString>

namespace kv {

// A text field's text with its selection (base and extent; equal when collapsed).
struct TextEditingValue {
  QString text;
  int selectionBase = 0;
  int selectionExtent = 0;

  static TextEditingValue collapsed(QString text, int caret) { return {std::move(text), caret, caret}; }
  bool operator==(const TextEditingValue&) const = default;
};

// Keeps numeric entry text a plausible signed decimal while typing: only digits, "." and "-";
// a minus anywhere moves to the front (several become one); of several points only the first
// stays. Ranges, digit counts and a lone "-" or "." are not checked.
struct NumberInputFormatter {
  // Looks only at the proposed value.
  static TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue);
};

}  // namespace kv
