/*
 * Turns command kinds and whole commands into text, and gives checked access to a command's
 * parameters by name. Both accessors go through one lookup that raises when the name is absent,
 * then raise again when the stored alternative is not the one asked for. The keyword mapping also
 * serves the parser, which compares typed keywords against it.
 */
#include "presentation/controllers/i2c_command.h"

#include "core/platform/text_forms.h"

namespace kv {

std::string memberName(I2CCommandType type) {
  switch (type) {
    case I2CCommandType::genericRead:
      return "genericRead";
    case I2CCommandType::genericWrite:
      return "genericWrite";
    case I2CCommandType::sensorRegisterRead:
      return "sensorRegisterRead";
    case I2CCommandType::sensorRegisterWrite:
      return "sensorRegisterWrite";
    case I2CCommandType::ap1302Read:
      return "ap1302Read";
    case I2CCommandType::ap1302Write:
      return "ap1302Write";
  }
  return {};
}

std::string toString(I2CCommandType type) { return enumText("I2CCommandType", memberName(type)); }

// The views point at string literals, so they never dangle and their data() ends in a null
// character, which the parser relies on.
std::string_view i2cCommandKeyword(I2CCommandType type) {
  switch (type) {
    case I2CCommandType::genericRead:
      return "GR";
    case I2CCommandType::genericWrite:
      return "GW";
    case I2CCommandType::sensorRegisterRead:
      return "SR";
    case I2CCommandType::sensorRegisterWrite:
      return "SW";
    case I2CCommandType::ap1302Read:
      return "AR";
    case I2CCommandType::ap1302Write:
      return "AW";
  }
  // Reached only for a value outside the enumerators; the view is then empty and its data() is
  // null.
  return {};
}

namespace {

// The reference points into the given vector and is valid only as long as that vector is
// unchanged. The first of repeated names wins.
const I2CParameterValue& valueOf(const std::vector<I2CParameter>& parameters, std::string_view name) {
  for (const auto& parameter : parameters) {
    if (parameter.name == name) return parameter.value;
  }
  throw Exception("Missing I2C parameter " + std::string(name));
}

// The values 1 and 2 give "[1, 2]"; an empty list gives "[]".
std::string listText(const std::vector<int64_t>& values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(values[i]);
  }
  return text + "]";
}

}  // namespace

int64_t I2CCommand::integer(std::string_view name) const {
  const auto& value = valueOf(parameters_, name);
  if (const auto* number = std::get_if<int64_t>(&value)) return *number;
  throw Exception("I2C parameter " + std::string(name) + " is a list");
}

// Returns a reference into the command itself, so the command must outlive its use.
const std::vector<int64_t>& I2CCommand::list(std::string_view name) const {
  const auto& value = valueOf(parameters_, name);
  if (const auto* values = std::get_if<std::vector<int64_t>>(&value)) return *values;
  throw Exception("I2C parameter " + std::string(name) + " is no list");
}

std::string I2CCommand::toString() const {
  std::string parameters = "{";
  for (size_t i = 0; i < parameters_.size(); ++i) {
    if (i > 0) parameters += ", ";
    parameters += parameters_[i].name + ": ";
    const auto& value = parameters_[i].value;
    if (const auto* number = std::get_if<int64_t>(&value)) {
      parameters += std::to_string(*number);
    } else {
      parameters += listText(std::get<std::vector<int64_t>>(value));
    }
  }
  parameters += "}";
  // The kv:: qualifier is needed because the member toString hides the free function of the same
  // name.
  return "I2CCommand(type: " + kv::toString(type_) + ", parameters: " + parameters + ", original: " + original_ + ")";
}

}  // namespace kv
