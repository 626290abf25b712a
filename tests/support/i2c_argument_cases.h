#pragma once

// The ranges of the raw register calls, as pairs of values just inside and just outside. The
// same table runs against the application's SDK service and against the simulated SDK.

#include <string>
#include <vector>

#include "core/platform/channel/method_reply.h"

namespace kvtest {

using kv::json;

struct I2CArgumentCase {
  std::string name;
  std::string method;  // the channel method
  json arguments;      // after the handle id, in the channel's key order
  bool accepted;
  std::string reason;  // why the service refuses it (refused cases)
};

inline std::vector<I2CArgumentCase> i2cArgumentCases() {
  const auto gr = [](int64_t slvAddr, int64_t regLen, int64_t regAddr, int64_t dataLen) {
    return json{{"slvAddr", slvAddr}, {"regLen", regLen}, {"regAddr", regAddr}, {"dataLen", dataLen}};
  };
  const auto gw = [](int64_t slvAddr, int64_t regLen, int64_t regAddr, int64_t dataLen, std::vector<int64_t> data) {
    return json{{"slvAddr", slvAddr}, {"regLen", regLen}, {"regAddr", regAddr}, {"dataLen", dataLen}, {"data", data}};
  };
  const auto sr = [](int64_t sid, int64_t addr) { return json{{"sid", sid}, {"addr", addr}}; };
  const auto sw = [](int64_t sid, int64_t addr, int64_t data) {
    return json{{"sid", sid}, {"addr", addr}, {"data", data}};
  };
  const auto ar = [](int64_t regAddr) { return json{{"regAddr", regAddr}}; };
  const auto aw = [](int64_t regAddr, int64_t data) { return json{{"regAddr", regAddr}, {"data", data}}; };
  const std::vector<int64_t> fullPage(256, 0);
  const std::vector<int64_t> overPage(257, 0);

  return {
      // Generic read.
      {"ReadTenBitSlave", "genericI2CRead", gr(0x3FF, 1, 0, 1), true, ""},
      {"ReadSlaveAbove10Bits", "genericI2CRead", gr(0x400, 1, 0, 1), false, "slvAddr 1024 is outside 0 to 0x3FF"},
      {"ReadNegativeSlave", "genericI2CRead", gr(-1, 1, 0, 1), false, "slvAddr -1 is outside 0 to 0x3FF"},
      {"ReadSlaveCutTo32BitsWouldFit", "genericI2CRead", gr(0x100000050, 1, 0, 1), false,
       "slvAddr 4294967376 is outside 0 to 0x3FF"},
      {"ReadFourByteAddress", "genericI2CRead", gr(0x50, 4, 0xFFFFFFFF, 1), true, ""},
      {"ReadRegLenFive", "genericI2CRead", gr(0x50, 5, 0, 1), false, "regLen 5 is outside 0 to 4"},
      {"ReadNegativeRegLen", "genericI2CRead", gr(0x50, -1, 0, 1), false, "regLen -1 is outside 0 to 4"},
      {"ReadNoAddress", "genericI2CRead", gr(0x50, 0, 0, 1), true, ""},
      {"ReadAddressWithoutAddressBytes", "genericI2CRead", gr(0x50, 0, 1, 1), false, "regAddr 1 is outside 0 to 0x0"},
      {"ReadLastOneByteAddress", "genericI2CRead", gr(0x50, 1, 0xFF, 1), true, ""},
      {"ReadAddressBeyondOneByte", "genericI2CRead", gr(0x50, 1, 0x100, 1), false, "regAddr 256 is outside 0 to 0xFF"},
      {"ReadAddressBeyondTwoBytes", "genericI2CRead", gr(0x50, 2, 0x10000, 1), false,
       "regAddr 65536 is outside 0 to 0xFFFF"},
      {"ReadNegativeAddress", "genericI2CRead", gr(0x50, 2, -1, 1), false, "regAddr -1 is outside 0 to 0xFFFF"},
      {"ReadNothing", "genericI2CRead", gr(0x50, 1, 0, 0), true, ""},
      {"ReadFullPage", "genericI2CRead", gr(0x50, 1, 0, 256), true, ""},
      {"ReadOverPage", "genericI2CRead", gr(0x50, 1, 0, 257), false, "dataLen 257 is outside 0 to 256"},
      {"ReadNegativeLength", "genericI2CRead", gr(0x50, 1, 0, -1), false, "dataLen -1 is outside 0 to 256"},

      // Generic write.
      {"WriteOneByte", "genericI2CWrite", gw(0x3C, 1, 0x10, 1, {0xFF}), true, ""},
      {"WriteFullPage", "genericI2CWrite", gw(0x3C, 1, 0, 256, fullPage), true, ""},
      {"WriteNothing", "genericI2CWrite", gw(0x3C, 1, 0x10, 0, {}), false, "dataLen 0 is outside 1 to 256"},
      {"WriteOverPage", "genericI2CWrite", gw(0x3C, 1, 0, 257, overPage), false, "dataLen 257 is outside 1 to 256"},
      {"WriteLengthNotTheData", "genericI2CWrite", gw(0x3C, 1, 0x10, 3, {1, 2}), false,
       "dataLen 3 does not match the 2 data values"},
      {"WriteByteAbove255", "genericI2CWrite", gw(0x3C, 1, 0x10, 2, {0x100, 0}), false,
       "data[0] 256 is outside 0 to 0xFF"},
      {"WriteNegativeByte", "genericI2CWrite", gw(0x3C, 1, 0x10, 2, {1, -1}), false, "data[1] -1 is outside 0 to 0xFF"},
      {"WriteSlaveAbove10Bits", "genericI2CWrite", gw(0x400, 1, 0x10, 1, {1}), false,
       "slvAddr 1024 is outside 0 to 0x3FF"},
      {"WriteAddressBeyondOneByte", "genericI2CWrite", gw(0x3C, 1, 0x100, 1, {1}), false,
       "regAddr 256 is outside 0 to 0xFF"},

      // Sensor registers.
      {"SensorReadTopRegister", "sensorRegisterRead", sr(0xFFFF, 0xFFFF), true, ""},
      {"SensorReadSidAbove16Bits", "sensorRegisterRead", sr(0x10000, 0), false, "sid 65536 is outside 0 to 0xFFFF"},
      {"SensorReadNegativeAddress", "sensorRegisterRead", sr(0, -1), false, "addr -1 is outside 0 to 0xFFFF"},
      {"SensorReadAddressCutTo32BitsWouldFit", "sensorRegisterRead", sr(0, 0x100003000), false,
       "addr 4294979584 is outside 0 to 0xFFFF"},
      {"SensorWriteTopValue", "sensorRegisterWrite", sw(1, 0x3100, 0xFFFF), true, ""},
      {"SensorWriteValueAbove16Bits", "sensorRegisterWrite", sw(1, 0x3100, 0x10000), false,
       "data 65536 is outside 0 to 0xFFFF"},
      {"SensorWriteNegativeValue", "sensorRegisterWrite", sw(1, 0x3100, -1), false, "data -1 is outside 0 to 0xFFFF"},
      {"SensorWriteAddressAbove16Bits", "sensorRegisterWrite", sw(1, 0x10000, 1), false,
       "addr 65536 is outside 0 to 0xFFFF"},

      // AP1302 registers.
      {"Ap1302ReadTopRegister", "ap1302I2CRead", ar(0xFFFF), true, ""},
      {"Ap1302ReadAbove16Bits", "ap1302I2CRead", ar(0x10000), false, "regAddr 65536 is outside 0 to 0xFFFF"},
      {"Ap1302ReadNegative", "ap1302I2CRead", ar(-1), false, "regAddr -1 is outside 0 to 0xFFFF"},
      {"Ap1302WriteTopValue", "ap1302I2CWrite", aw(0x1000, 0xFFFFFFFF), true, ""},
      {"Ap1302WriteValueAbove32Bits", "ap1302I2CWrite", aw(0x1000, 0x100000000), false,
       "data 4294967296 is outside 0 to 0xFFFFFFFF"},
      {"Ap1302WriteNegativeValue", "ap1302I2CWrite", aw(0x1000, -5), false, "data -5 is outside 0 to 0xFFFFFFFF"},
      {"Ap1302WriteAddressAbove16Bits", "ap1302I2CWrite", aw(0x10000, 1), false,
       "regAddr 65536 is outside 0 to 0xFFFF"},
  };
}

}  // namespace kvtest
