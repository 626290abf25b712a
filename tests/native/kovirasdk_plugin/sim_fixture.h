#pragma once

// Shared fixture of the simulated camera SDK tests: the real "kovirasdk" channel to
// libkovirasdk_plugin.so, the simulator's test control and its frame symbols.

#include <gtest/gtest.h>

#include <string>

#include "core/platform/channel/method_channel.h"
#include "support/event_loop.h"
#include "support/sim_control.h"

namespace kvtest {

inline constexpr const char* kUsbCamera = "/dev/video0";
inline constexpr const char* kMipiCamera = "/dev/video2";
inline constexpr const char* kUvcCamera = "/dev/video4";

// Statuses of the simulated SDK.
enum SimStatus {
  ok = 0,
  failed = -1,
  busy = -2,
  noDevice = -3,
  invalidArgument = -4,
  notSupported = -5,
  invalidHandle = -6
};

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim().reset();
    EXPECT_EQ(sim().outstandingBuffers(), 0) << "an earlier test left frame buffers behind";
    EXPECT_EQ(sim().outstandingFds(), 0) << "an earlier test left DMA descriptors behind";
  }
  void TearDown() override {
    EXPECT_EQ(sim().outstandingBuffers(), 0);
    EXPECT_EQ(sim().outstandingFds(), 0);
    EXPECT_EQ(sim().badReleases(), 0);
    sim().reset();
  }

  static SimControl& sim() { return SimControl::instance(); }
  static const SimFrameApi& frames() { return SimFrameApi::get(); }

  kv::MethodReply call(const std::string& method, json args = nullptr) {
    return run(channel_.invoke(method, std::move(args)));
  }
  // The reply's value; a failed test when the reply is an error or not implemented.
  json value(const std::string& method, json args = nullptr) {
    kv::MethodReply reply = call(method, args);
    EXPECT_TRUE(reply.isValue()) << method << " " << args.dump() << " answered " << reply.error.code << ": "
                                 << reply.error.message.value_or("");
    return reply.value;
  }
  // The error code of an error reply ("" when the reply is no error).
  std::string errorCode(const std::string& method, json args = nullptr) {
    kv::MethodReply reply = call(method, args);
    return reply.kind == kv::MethodReply::Kind::error ? reply.error.code : std::string();
  }

  // Initialises the camera at a device path; -1 when it is not on the discovery list.
  int64_t initialize(const std::string& path) {
    json list = value("discoverCameraDevices");
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].get<std::string>().find("(" + path + ")") != std::string::npos) {
        return value("initializeCameraDevice", static_cast<int64_t>(i)).get<int64_t>();
      }
    }
    return -1;
  }
  int64_t openCamera(const std::string& path) {
    int64_t handle = initialize(path);
    EXPECT_EQ(value("openCamera", handle), 0);
    return handle;
  }
  // Opens a camera and starts a stream.
  int64_t startStream(const std::string& path, int format, int width, int height) {
    int64_t handle = openCamera(path);
    json args = {handle, format, width, height};
    EXPECT_EQ(value("startStreaming", args), 0);
    return handle;
  }

  kv::MethodChannel channel_{"kovirasdk"};
};

}  // namespace kvtest
