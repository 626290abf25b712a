// The register language: one table of lines with the command or the one log entry that rejects
// them, and a generated-input run over random and mutated lines.
#include "presentation/controllers/i2c_command_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "support/log_capture.h"

namespace {

using kv::I2CCommand;
using kv::I2CCommandParser;
using kv::I2CCommandType;
using kv::I2CParameter;
using kv::LogLevel;
using T = I2CCommandType;

constexpr const char* kTag = "I2CCommandParser";

// One input line with its expected outcome. The type decides which other fields count: with a type
// the parameters are compared, without one the rejection and its level.
struct Case {
  std::string name;
  std::string line;
  std::optional<T> type;                 // none: rejected
  std::vector<I2CParameter> parameters;  // of an accepted line
  std::string rejection;                 // the one warning or error of a rejected line
  LogLevel level = LogLevel::warning;
};

// The empty rejection and the info level only fill the fields; the test does not read them for an
// accepted line.
Case accepted(std::string name, std::string line, T type, std::vector<I2CParameter> parameters) {
  return {std::move(name), std::move(line), type, std::move(parameters), "", LogLevel::info};
}
// For lines turned down before any number is read: an unknown keyword or a wrong number of
// comma-separated parts.
Case warned(std::string name, std::string line, std::string warning) {
  return {std::move(name), std::move(line), std::nullopt, {}, std::move(warning), LogLevel::warning};
}
// For lines with a known keyword and the right number of parts, where a field is not a number or
// does not fit into 64 signed bits.
Case failed(std::string name, std::string line, std::string error) {
  return {std::move(name), std::move(line), std::nullopt, {}, std::move(error), LogLevel::error};
}

// Used twice, as the parameters of the table test and as the seeds of the generated lines, so a
// new row feeds both.
std::vector<Case> cases() {
  using V = std::vector<int64_t>;
  // Parts are counted by commas, so a trailing comma adds an empty one and "AR, 0x1000," has
  // three. GW data is split at single blanks, so two blanks leave an empty number between them.
  // The given data length is not compared with the values: 5 with one value passes. A leading zero
  // does not mean octal, so 010 is 10. The minimum -0x8000000000000000 fits, while
  // 9223372036854775808 is one above the maximum.
  return {
      accepted("LowerCase", "sr, 0x3100, 2", T::sensorRegisterRead, {{"sid", 12544}, {"addr", 2}}),
      accepted("BlanksAround", "  SR ,\t0x3100 ,2  ", T::sensorRegisterRead, {{"sid", 12544}, {"addr", 2}}),
      warned("NoComma", "SR 0x3100 2", "Unknown I2C command type: SR 0X3100 2"),
      warned("TrailingComma", "AR, 0x1000,", "Invalid AR command format. Expected 2 parts, got 3"),
      warned("SensorWriteWithoutSid", "SW, 0x3100, 0x1234", "Invalid SW command format. Expected 4 parts, got 3"),
      accepted("SensorRead", "SR, 0x3100, 2", T::sensorRegisterRead, {{"sid", 12544}, {"addr", 2}}),
      accepted("GenericWriteList", "GW, 0x48, 1, 0x00, 2, 0x10 0x20", T::genericWrite,
               {{"slvAddr", 72}, {"regLen", 1}, {"regAddr", 0}, {"dataLen", 2}, {"data", V{16, 32}}}),
      accepted("GenericWriteOneValue", "GW, 0x48, 1, 0x00, 1, 0xAB", T::genericWrite,
               {{"slvAddr", 72}, {"regLen", 1}, {"regAddr", 0}, {"dataLen", 1}, {"data", V{171}}}),
      accepted("GenericWriteLengthNotChecked", "GW, 0x48, 1, 0, 5, 1", T::genericWrite,
               {{"slvAddr", 72}, {"regLen", 1}, {"regAddr", 0}, {"dataLen", 5}, {"data", V{1}}}),
      warned("GenericWriteSevenFields", "GW, 0x48, 1, 0x00, 2, 0x10, 0x20",
             "Invalid GW command format. Expected 6 parts, got 7"),
      failed("GenericWriteTwoBlanks", "GW, 0x48, 1, 0x00, 2, 0x10  0x20",
             "Error parsing GW command parameters: invalid number \"\""),
      accepted("GenericReadNothing", "GR, 0x48, 1, 0x00, 0", T::genericRead,
               {{"slvAddr", 72}, {"regLen", 1}, {"regAddr", 0}, {"dataLen", 0}}),
      accepted("Ap1302WriteNegative", "AW, 0x1000, -5", T::ap1302Write, {{"regAddr", 4096}, {"data", -5}}),
      failed("PrefixAlone", "AR, 0x", "Error parsing AR command parameters: invalid number \"0x\""),
      failed("NoHexDigit", "AR, 0x10G0", "Error parsing AR command parameters: invalid number \"0x10G0\""),
      failed("EmptyField", "SR, , 2", "Error parsing SR command parameters: invalid number \"\""),
      failed("BinaryPrefix", "AR, 0b101", "Error parsing AR command parameters: invalid number \"0b101\""),
      warned("EmptyLine", "", "Unknown I2C command type: "),
      warned("OtherKeyword", "XR, 1", "Unknown I2C command type: XR"),
      accepted("LeadingZeroIsDecimal", "AR, 010", T::ap1302Read, {{"regAddr", 10}}),
      accepted("NegativeHex", "AR, -0x10", T::ap1302Read, {{"regAddr", -16}}),
      accepted("PlusSign", "AR, +5", T::ap1302Read, {{"regAddr", 5}}),
      accepted("UpperPrefixMixedDigits", "AR, 0X1f", T::ap1302Read, {{"regAddr", 31}}),
      accepted("SignedExtremes", "SR, 9223372036854775807, -9223372036854775808", T::sensorRegisterRead,
               {{"sid", INT64_MAX}, {"addr", INT64_MIN}}),
      accepted("HexExtremes", "SR, 0x7FFFFFFFFFFFFFFF, -0x8000000000000000", T::sensorRegisterRead,
               {{"sid", INT64_MAX}, {"addr", INT64_MIN}}),
      failed("TwoToThe63", "SR, 9223372036854775808, 0",
             "Error parsing SR command parameters: number out of range \"9223372036854775808\""),
      failed("HexBeyond64Bits", "AR, 0x1FFFFFFFFFFFFFFFF",
             "Error parsing AR command parameters: number out of range \"0x1FFFFFFFFFFFFFFFF\""),
      failed("BelowMinimum", "AR, -9223372036854775809",
             "Error parsing AR command parameters: number out of range \"-9223372036854775809\""),
  };
}

class I2CCommandParserTest : public ::testing::TestWithParam<Case> {
 protected:
  // A new fixture object is built for each case, so the capture is running before the parse and
  // holds only that case's entries.
  kvtest::LogCapture log;
};

// Gives the form of the line that the parser logs first. Only the ends are trimmed and the prefix
// is raised too: "  SR ,\t0x3100 ,2  " becomes "SR ,\t0X3100 ,2".
std::string upperTrimmed(const std::string& line) {
  return QString::fromStdString(line).trimmed().toUpper().toStdString();
}

TEST_P(I2CCommandParserTest, GivesTheCommandOrItsOneRejection) {
  const Case& c = GetParam();
  const std::optional<I2CCommand> command = I2CCommandParser::parseCommand(c.line);

  // This entry is expected for accepted and rejected lines alike. A rejection adds exactly one
  // more after it.
  std::vector<std::pair<LogLevel, std::string>> expectedLog{
      {LogLevel::info, "Parsing I2C command: " + upperTrimmed(c.line)}};
  if (c.type) {
    // Must stop the test on failure, since the next lines dereference the command.
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->type(), *c.type);
    EXPECT_EQ(command->parameters(), c.parameters);
    EXPECT_EQ(command->original(), c.line) << "kept as typed, untrimmed";
  } else {
    // The text after << is evaluated only when the check fails, which is when there is a command
    // to print.
    EXPECT_FALSE(command.has_value()) << command->toString();
    expectedLog.emplace_back(c.level, c.rejection);
  }
  // Reduced to pairs so that one comparison covers the number, order, level and text of the
  // entries; the tag is checked on the way.
  std::vector<std::pair<LogLevel, std::string>> logged;
  for (const auto& entry : log.entries()) {
    EXPECT_EQ(entry.tag, kTag);
    logged.emplace_back(entry.level, entry.message);
  }
  EXPECT_EQ(logged, expectedLog);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, I2CCommandParserTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// Numbers come out in decimal whatever their typed form, so 0x3100 reads 12544, while the original
// part keeps the typed case and prefix.
TEST(I2CCommandTextTest, TypeAndCommandReadLikeTheirFields) {
  EXPECT_EQ(kv::toString(T::genericRead), "I2CCommandType.genericRead");
  EXPECT_EQ(kv::toString(T::ap1302Write), "I2CCommandType.ap1302Write");
  kvtest::LogCapture log;
  EXPECT_EQ(I2CCommandParser::parseCommand("sr, 0x3100, 2")->toString(),
            "I2CCommand(type: I2CCommandType.sensorRegisterRead, parameters: {sid: 12544, addr: 2}, original: sr, "
            "0x3100, 2)");
  EXPECT_EQ(I2CCommandParser::parseCommand("GW, 0x48, 1, 0, 2, 1 -2")->toString(),
            "I2CCommand(type: I2CCommandType.genericWrite, parameters: {slvAddr: 72, regLen: 1, regAddr: 0, dataLen: "
            "2, data: [1, -2]}, original: GW, 0x48, 1, 0, 2, 1 -2)");
}

// The command's fields written back out in decimal: "<KW>, <v>, ..." with GW data joined by blanks.
std::string writtenOut(const I2CCommand& command) {
  // Relies on parameters() being in the order of the typed fields. Slave 72, register length 1,
  // address 0, data length 2 and data 16 and 32 give "GW, 72, 1, 0, 2, 16 32".
  std::string line(kv::i2cCommandKeyword(command.type()));
  for (const auto& parameter : command.parameters()) {
    line += ", ";
    if (const auto* value = std::get_if<int64_t>(&parameter.value)) {
      line += std::to_string(*value);
    } else {
      const auto& values = std::get<std::vector<int64_t>>(parameter.value);
      // Exactly one blank between values and none before the first, because an extra blank would
      // parse as an empty number.
      for (size_t i = 0; i < values.size(); ++i) line += (i ? " " : "") + std::to_string(values[i]);
    }
  }
  return line;
}

// Random lines from the language's own characters and a few others, and mutations of the table's
// lines (characters inserted, dropped or replaced; fields doubled or dropped; case flipped).
class LineGenerator {
 public:
  // The same seed gives the same sequence of draws, so a failing line turns up again on the next
  // run with the same library.
  explicit LineGenerator(uint64_t seed) : random_(seed) {
    for (const auto& c : cases()) seeds_.push_back(c.line);
  }

  std::string next() { return pick(2) == 0 ? randomLine() : mutated(seeds_[pick(seeds_.size())]); }

 private:
  // A uniform index from 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest
  // size_t.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  char randomChar() {
    // Commas and blanks are repeated to make them likelier. The last letter takes two bytes in
    // UTF-8, so a draw can yield half of it.
    static const std::string alphabet = "GRWSAX, ,,0123456789abcdefABCDEFxX+-  \t\n;.ÿ";
    if (pick(20) == 0) return static_cast<char>(pick(256));  // any byte, also invalid UTF-8
    return alphabet[pick(alphabet.size())];
  }

  std::string randomLine() {
    // All six keywords, two in other case, plus an empty and an unknown one to reach the keyword
    // rejection.
    static const std::vector<std::string> keywords = {"GR", "GW", "SR", "SW", "AR", "AW", "gr", "Aw", "", "ZZ"};
    std::string line = keywords[pick(keywords.size())];
    // Up to seven fields, more than the five that follow the longest command's keyword, so both
    // too few and too many occur.
    const size_t fields = pick(8);
    for (size_t f = 0; f < fields; ++f) {
      line += pick(3) ? ", " : ",";
      // From 0 to 21 characters: empty fields as well as numbers past the 19 decimal or 16 hex
      // digits that can fit.
      const size_t length = pick(22);
      if (pick(3) == 0) line += pick(2) ? "0x" : "-0X";
      // Three characters in four are hex digits, which keeps many fields close to a valid number.
      for (size_t i = 0; i < length; ++i) line += pick(4) ? "0123456789ABCDEF"[pick(16)] : randomChar();
    }
    return line;
  }

  // Works on its own copy, so the seed stays intact. Each of the one to four edits starts from the
  // result of the one before.
  std::string mutated(std::string line) {
    const size_t edits = 1 + pick(4);
    for (size_t e = 0; e < edits; ++e) {
      // May equal the line's length, which is a valid place to insert but not to erase or replace,
      // hence the checks in those cases.
      const size_t at = line.empty() ? 0 : pick(line.size() + 1);
      switch (pick(6)) {
        case 0:
          line.insert(at, 1, randomChar());
          break;
        case 1:
          if (at < line.size()) line.erase(at, 1);
          break;
        case 2:
          if (at < line.size()) line[at] = randomChar();
          break;
        case 3: {  // a field doubled
          const size_t comma = line.find(',', at);
          // The field runs from its comma to just before the next: in "AR, 1, 2" the first comma
          // gives "AR, 1, 1, 2". For the last field find returns npos, and substr cuts the huge
          // count at the end of the line.
          if (comma != std::string::npos) line.insert(comma, line.substr(comma, line.find(',', comma + 1) - comma));
          break;
        }
        case 4: {  // a field dropped
          const size_t comma = line.find(',', at);
          // The same span is removed, so "AR, 1, 2" can become "AR, 2"; erase limits the count for
          // the last field too.
          if (comma != std::string::npos) line.erase(comma, line.find(',', comma + 1) - comma);
          break;
        }
        default:
          // Each letter gets its own coin toss. The casts to unsigned char are needed because
          // tolower and toupper are undefined for negative char values.
          for (char& ch : line)
            ch = static_cast<char>(pick(2) ? std::tolower(static_cast<unsigned char>(ch))
                                           : std::toupper(static_cast<unsigned char>(ch)));
      }
    }
    return line;
  }

  std::mt19937_64 random_;
  std::vector<std::string> seeds_;
};

// Each line must either be rejected with one warning or error, or be accepted and give the same
// command when written out and parsed again.
TEST(I2CCommandParserGeneratedTest, NeverRaisesRejectsOnceOrRoundTrips) {
  kvtest::LogCapture log;
  LineGenerator lines(0x12C0FFEE);
  int acceptedLines = 0;
  int failures = 0;
  // Ten failures end the run, so a broad breakage does not flood the output.
  for (int i = 0; i < 100000 && failures < 10; ++i) {
    const std::string line = lines.next();
    log.clear();
    std::optional<I2CCommand> command;
    try {
      command = I2CCommandParser::parseCommand(line);
    } catch (...) {
      ADD_FAILURE() << "raised on \"" << line << "\"";
      ++failures;
      continue;
    }
    int rejections = 0;
    // Counted before the second parse below, which writes its own entries into the same capture.
    // The comparison relies on the levels being ordered by severity.
    for (const auto& entry : log.entries()) rejections += entry.level >= LogLevel::warning ? 1 : 0;
    if (!command) {
      // Two entries in all: the opening info entry and the rejection.
      if (rejections != 1 || log.entries().size() != 2) {
        ADD_FAILURE() << "\"" << line << "\" rejected with " << rejections << " warnings or errors";
        ++failures;
      }
      continue;
    }
    ++acceptedLines;
    const std::optional<I2CCommand> again = I2CCommandParser::parseCommand(writtenOut(*command));
    // The original text is left out, as the rewritten line differs from the typed one. The test
    // for a missing second command has to come before it is dereferenced.
    if (rejections != 0 || !again || again->type() != command->type() || again->parameters() != command->parameters()) {
      ADD_FAILURE() << "\"" << line << "\" does not come back from \"" << writtenOut(*command) << "\"";
      ++failures;
    }
  }
  // Without this the test could pass on rejections alone and hardly try the round trip.
  EXPECT_GT(acceptedLines, 1000) << "the generator should reach valid commands often";
}

}  // namespace
