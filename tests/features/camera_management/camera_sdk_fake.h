#pragma once

// A simulated camera SDK on the "kovirasdk" channel for the camera data layer's tests: two USB
// cameras and a MIPI camera, each call answered at once and logged.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/platform/channel/method_channel.h"
#include "support/fake_channel_handler.h"

namespace kvtest {

// Entries in SDK order; the initialised handle of index i is 100 + i.
inline std::vector<std::string> defaultDiscoveryEntries() {
  return {"KV-0821-C12 (/dev/video0)", "Cam (HD) (/dev/video2)", "MIPI Cam (/dev/video4)"};
}

inline json defaultFormatMaps() {
  return json::array({
      json{{"mediatypeIdx", 0}, {"width", 640}, {"height", 480}, {"framerate", 30}, {"format", 1}},
      json{{"mediatypeIdx", 1}, {"width", 1280}, {"height", 720}, {"framerate", 30}, {"format", 4}},
      json{{"mediatypeIdx", 2}, {"width", 1920}, {"height", 1080}, {"framerate", 60}, {"format", 1}},
  });
}

class CameraSdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk = FakeChannelHandler::install("kovirasdk");
    sdk->on("discoverCameraDevices", FakeChannelHandler::value(defaultDiscoveryEntries()));
    sdk->on("initializeCameraDevice",
            FakeChannelHandler::computed([](const json& args) { return json(100 + args.get<int>()); }));
    for (const char* status : {"openCamera", "closeCamera", "releaseCameraHandle", "setFormat", "setOSPProfileFlag",
                               "resetActiveRoutes", "setYamlRoutes"}) {
      sdk->on(status, FakeChannelHandler::value(0));
    }
    // Handle 102 is the MIPI camera; the others are USB cameras.
    sdk->on("getDeviceName", FakeChannelHandler::computed([](const json& args) {
              return json(args.get<int>() == 102 ? "MIPI-M5" : "KV-0821-C12");
            }));
    sdk->on("getDeviceInterfaceType", FakeChannelHandler::computed([](const json& args) {
              return json(args.get<int>() == 102 ? "MIPI_CSI2" : "USB");
            }));
    sdk->on("isKoviraCamera", FakeChannelHandler::value(1));
    sdk->on("getOSPProfileFlag", FakeChannelHandler::value(1));
    sdk->on("getHeaderVersion", FakeChannelHandler::value(3));
    sdk->on("getBootdataHeaderV3",
            FakeChannelHandler::value(json{{"productName", "P12"}, {"sensorType", 0x3143}, {"sensorFuseId", "ab12"}}));
    sdk->on("getHardwareID", FakeChannelHandler::value("vid_3407&pid_0a2b"));
    sdk->on("getUSBDeviceSpeed", FakeChannelHandler::value(3));
    sdk->on("getFormatList", FakeChannelHandler::value(defaultFormatMaps()));
  }

  void TearDown() override { kv::ChannelRegistry::instance().removeHandler("kovirasdk"); }

  std::shared_ptr<FakeChannelHandler> sdk;
};

}  // namespace kvtest
