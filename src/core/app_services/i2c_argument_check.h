#pragma once

// The ranges that the camera SDK's raw register calls take. Each check gives the reason why a
// call is refused, or nothing when every argument lies inside.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

class I2CArgumentCheck {
 public:
  I2CArgumentCheck() = delete;

  // slvAddr 0 to 0x3FF (7-bit and 10-bit addresses), regLen 0 to 4, regAddr below 2^(8 x regLen),
  // dataLen 0 to 256.
  static std::optional<std::string> genericRead(int64_t slvAddr, int64_t regLen, int64_t regAddr, int64_t dataLen);
  // As the read, with dataLen 1 to 256 and equal to the number of data values, each 0 to 0xFF.
  static std::optional<std::string> genericWrite(int64_t slvAddr, int64_t regLen, int64_t regAddr, int64_t dataLen,
                                                 const std::vector<int64_t>& data);
  // sid and addr 0 to 0xFFFF; written data 0 to 0xFFFF.
  static std::optional<std::string> sensorRead(int64_t sid, int64_t addr);
  static std::optional<std::string> sensorWrite(int64_t sid, int64_t addr, int64_t data);
  // regAddr 0 to 0xFFFF; written data 0 to 0xFFFFFFFF.
  static std::optional<std::string> ap1302Read(int64_t regAddr);
  static std::optional<std::string> ap1302Write(int64_t regAddr, int64_t data);
};

}  // namespace kv
