/*
 * Parses a typed line by looking up its keyword in a syntax table and then converting the
 * remaining fields to named numbers. Two copies of the line are split in parallel: an upper-case
 * one that is interpreted, and one as typed that serves error messages. Number errors travel as a
 * private exception to parse, which logs them and gives no command. The public entry catches
 * whatever else is thrown, so callers only have to test for an empty result.
 */
#include "presentation/controllers/i2c_command_parser.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "core/platform/gcc_false_warnings.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {

constexpr const char* kTag = "I2CCommandParser";

// names holds one entry per field after the keyword, so its length must stay fields - 1; parse
// indexes the split line by it.
struct Syntax {
  I2CCommandType type;
  int fields;  // the keyword included
  std::vector<const char*> names;
};

// Built on the first call and kept until the program ends, so the pointers syntaxOf hands out stay
// valid.
const std::array<Syntax, 6>& syntaxes() {
  static const std::array<Syntax, 6> all = {{
      {I2CCommandType::genericRead, 5, {"slvAddr", "regLen", "regAddr", "dataLen"}},
      {I2CCommandType::genericWrite, 6, {"slvAddr", "regLen", "regAddr", "dataLen", "data"}},
      {I2CCommandType::sensorRegisterRead, 3, {"sid", "addr"}},
      {I2CCommandType::sensorRegisterWrite, 4, {"sid", "addr", "data"}},
      {I2CCommandType::ap1302Read, 2, {"regAddr"}},
      {I2CCommandType::ap1302Write, 3, {"regAddr", "data"}},
  }};
  return all;
}

// The comparison is exact, so the keyword must already be upper-cased and trimmed.
const Syntax* syntaxOf(const QString& keyword) {
  for (const auto& syntax : syntaxes()) {
    if (keyword == QLatin1String(i2cCommandKeyword(syntax.type).data())) return &syntax;
  }
  return nullptr;
}

// A field that is no number; the message quotes the field as typed.
class NumberError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Returns -1 for a character that is no digit in the chosen base; 'B' is 11 in hexadecimal but -1
// in decimal.
int digitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// [+|-] then decimal digits, or 0x/0X and hexadecimal digits; a signed 64-bit value, never wrapped.
int64_t parseNumber(const QString& field, const QString& typed) {
  const std::string text = field.toStdString();
  const std::string quoted = "\"" + typed.toStdString() + "\"";
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
  // The prefix is looked for after the sign, so "-0x10" reads as -16.
  const bool hex = text.size() >= i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
  if (hex) i += 2;
  // Catches text without digits: an empty field, a lone sign or a bare "0x".
  if (i == text.size()) throw NumberError("invalid number " + quoted);

  const uint64_t base = hex ? 16 : 10;
  // The negative range reaches one further, to 2^63, so the limit depends on the sign.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const int digit = digitValue(text[i], hex);
    if (digit < 0) throw NumberError("invalid number " + quoted);
    // Tests before multiplying, so magnitude itself never wraps. At 922337203685477580 with the
    // positive limit, a next digit 7 gives a quotient of 922337203685477580 and passes, while 8
    // gives 922337203685477579 and overflows. The loop goes on after an overflow so that a later
    // bad character is still reported as an invalid number.
    if (!overflow && magnitude > (limit - static_cast<uint64_t>(digit)) / base) overflow = true;
    if (!overflow) magnitude = magnitude * base + static_cast<uint64_t>(digit);
  }
  if (overflow) throw NumberError("number out of range " + quoted);
  if (!negative) return static_cast<int64_t>(magnitude);
  // A magnitude of 2^63 has no positive int64_t counterpart to negate, so it is mapped to
  // INT64_MIN directly.
  return magnitude == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(magnitude);
}

// Splits at every `separator` and trims each piece; empty pieces stay.
QStringList splitTrimmed(const QString& text, QChar separator) {
  QStringList pieces = text.split(separator, Qt::KeepEmptyParts);
  for (auto& piece : pieces) piece = piece.trimmed();
  return pieces;
}

// The typed form of piece `i` (upper-casing keeps commas and blanks, so the pieces correspond).
QString typedPiece(const QStringList& typed, const QStringList& upper, qsizetype i) {
  return typed.size() == upper.size() ? typed[i] : upper[i];
}

// GW data: split at single blanks when it holds one, else one value.
std::vector<int64_t> parseList(const QString& field, const QString& typed) {
  // "0x01 0x02" gives {1, 2}. Two blanks in a row leave an empty piece, which parseNumber rejects.
  if (!field.contains(' ')) return {parseNumber(field, typed)};
  const QStringList pieces = splitTrimmed(field, ' ');
  const QStringList typedPieces = splitTrimmed(typed, ' ');
  std::vector<int64_t> values;
  for (qsizetype i = 0; i < pieces.size(); ++i)
    values.push_back(parseNumber(pieces[i], typedPiece(typedPieces, pieces, i)));
  return values;
}

std::optional<I2CCommand> parse(const std::string& line) {
  const QString trimmed = QString::fromStdString(line).trimmed();
  const QString upper = trimmed.toUpper();
  devLogInfo("Parsing I2C command: " + upper.toStdString(), kTag);

  // Splitting keeps empty parts, so even an empty line yields one piece and front() has an element
  // to return.
  const QStringList fields = splitTrimmed(upper, ',');
  const QStringList typedFields = splitTrimmed(trimmed, ',');
  const QString keyword = fields.front();
  const Syntax* syntax = syntaxOf(keyword);
  if (!syntax) {
    devLogWarning("Unknown I2C command type: " + keyword.toStdString(), kTag);
    return std::nullopt;
  }
  const std::string kw = keyword.toStdString();
  // Because each comma starts a new field, the bytes of a generic write must be separated by
  // blanks; a comma between them would change the count.
  if (fields.size() != syntax->fields) {
    devLogWarning("Invalid " + kw + " command format. Expected " + std::to_string(syntax->fields) + " parts, got " +
                      std::to_string(fields.size()),
                  kTag);
    return std::nullopt;
  }

  std::vector<I2CParameter> parameters;
  // The moved-from value's destructor at the end of each round is what GCC reports.
  KV_GCC_FALSE_MAYBE_UNINITIALIZED_BEGIN
  try {
    // Field 0 is the keyword, so name i belongs to field i + 1: "SR, 1, 0x10" gives sid 1 and addr
    // 16.
    for (size_t i = 0; i < syntax->names.size(); ++i) {
      const auto field = static_cast<qsizetype>(i + 1);
      const QString typed = typedPiece(typedFields, fields, field);
      // Field 5 of a generic write is its data, the one place where a list is accepted. A single
      // value there still becomes a list of one, as list("data") expects.
      const bool isList = syntax->type == I2CCommandType::genericWrite && field == 5;
      I2CParameterValue value = isList ? I2CParameterValue(parseList(fields[field], typed))
                                       : I2CParameterValue(parseNumber(fields[field], typed));
      parameters.push_back({syntax->names[i], std::move(value)});
    }
  } catch (const NumberError& e) {
    // One bad field rejects the whole line; the parameters gathered so far are dropped.
    devLogError("Error parsing " + kw + " command parameters: " + e.what(), kTag);
    return std::nullopt;
  }
  KV_GCC_FALSE_MAYBE_UNINITIALIZED_END
  return I2CCommand(syntax->type, std::move(parameters), line);
}

}  // namespace

std::optional<I2CCommand> I2CCommandParser::parseCommand(const std::string& line) {
  try {
    return parse(line);
  } catch (...) {
    // Number errors never get here, since parse handles them itself; this covers other exceptions,
    // such as a failed allocation.
    devLogError("Error parsing I2C command: " + errorText(std::current_exception()), kTag);
    return std::nullopt;
  }
}

}  // namespace kv
