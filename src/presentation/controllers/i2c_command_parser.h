#pragma once

#include <optional>
#include <string>

#include "presentation/controllers/i2c_command.h"

namespace kv {

// Reads one line of the register language: "<keyword>, <field>, ..." with the field counts of
// GR 5, GW 6, SR 3, SW 4, AR 2 and AW 3. Numbers are decimal or 0x-hexadecimal, signed, 64-bit;
// nothing is range-checked here. Never raises; a rejected line leaves exactly one warning or
// error with the tag "I2CCommandParser".
class I2CCommandParser {
 public:
  I2CCommandParser() = delete;
  static std::optional<I2CCommand> parseCommand(const std::string& line);
};

}  // namespace kv
