/*
 * Checks register-call arguments one at a time and returns the text for the first one out of
 * range. An empty optional means accepted, so each `if (auto why = ...)` stops at a refusal. The
 * write checks run the matching read or transfer check first, then look at the data.
 */
#include "core/app_services/i2c_argument_check.h"

#include <cstdio>

namespace kv {

namespace {

constexpr int64_t kMaxSlaveAddress = 0x3FF;
constexpr int64_t kMaxRegisterLength = 4;
constexpr int64_t kMaxDataLength = 256;
constexpr int64_t kMaxByte = 0xFF;
constexpr int64_t kMaxSixteenBits = 0xFFFF;
constexpr int64_t kMaxThirtyTwoBits = 0xFFFFFFFF;

// 24 characters hold "0x", up to 16 digits and the terminator; 1023 becomes "0x3FF".
std::string hex(int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

using Reason = std::optional<std::string>;

// "<name> <value> is outside <min> to <max>", the upper bound in hexadecimal or decimal.
Reason outside(const std::string& name, int64_t value, int64_t min, int64_t max, bool hexBound = true) {
  // Both bounds are inclusive. The value itself is printed in decimal: 1024 gives "slvAddr 1024 is
  // outside 0 to 0x3FF".
  if (value >= min && value <= max) return std::nullopt;
  return name + " " + std::to_string(value) + " is outside " + std::to_string(min) + " to " +
         (hexBound ? hex(max) : std::to_string(max));
}

// The address and lengths shared by both generic transfers.
Reason transfer(int64_t slvAddr, int64_t regLen, int64_t regAddr) {
  if (auto why = outside("slvAddr", slvAddr, 0, kMaxSlaveAddress)) return why;
  // Must precede the shift below, which a negative or large length would make undefined. Length 2
  // allows addresses up to 65535, and length 0 allows only address 0.
  if (auto why = outside("regLen", regLen, 0, kMaxRegisterLength, false)) return why;
  // regLen is 0 to 4 here, so the bound fits.
  return outside("regAddr", regAddr, 0, (int64_t{1} << (8 * regLen)) - 1);
}

}  // namespace

Reason I2CArgumentCheck::genericRead(int64_t slvAddr, int64_t regLen, int64_t regAddr, int64_t dataLen) {
  if (auto why = transfer(slvAddr, regLen, regAddr)) return why;
  return outside("dataLen", dataLen, 0, kMaxDataLength, false);
}

Reason I2CArgumentCheck::genericWrite(int64_t slvAddr, int64_t regLen, int64_t regAddr, int64_t dataLen,
                                      const std::vector<int64_t>& data) {
  if (auto why = transfer(slvAddr, regLen, regAddr)) return why;
  if (auto why = outside("dataLen", dataLen, 1, kMaxDataLength, false)) return why;
  // Compared after the range check, so dataLen is 1 to 256 here and an empty vector is refused.
  if (dataLen != static_cast<int64_t>(data.size())) {
    return "dataLen " + std::to_string(dataLen) + " does not match the " + std::to_string(data.size()) + " data values";
  }
  for (size_t i = 0; i < data.size(); ++i) {
    // The index names the first bad value, as in "data[2] 256 is outside 0 to 0xFF".
    if (auto why = outside("data[" + std::to_string(i) + "]", data[i], 0, kMaxByte)) return why;
  }
  return std::nullopt;
}

Reason I2CArgumentCheck::sensorRead(int64_t sid, int64_t addr) {
  if (auto why = outside("sid", sid, 0, kMaxSixteenBits)) return why;
  return outside("addr", addr, 0, kMaxSixteenBits);
}

Reason I2CArgumentCheck::sensorWrite(int64_t sid, int64_t addr, int64_t data) {
  if (auto why = sensorRead(sid, addr)) return why;
  return outside("data", data, 0, kMaxSixteenBits);
}

Reason I2CArgumentCheck::ap1302Read(int64_t regAddr) { return outside("regAddr", regAddr, 0, kMaxSixteenBits); }

Reason I2CArgumentCheck::ap1302Write(int64_t regAddr, int64_t data) {
  if (auto why = ap1302Read(regAddr)) return why;
  return outside("data", data, 0, kMaxThirtyTwoBits);
}

}  // namespace kv
