/*
 * Drives a simulated camera SDK through named calls with JSON arguments and checks the replies.
 * Where a reply of ok proves too little, the tests also look at the simulator's own state, which
 * is found by device path while camera calls go by handle. Order is much of the subject: a list
 * index becomes a handle, the handle is opened, then streamed, then closed or released, and
 * unplugging cuts in from outside. Refusals come either as a status value or as an error with a
 * code, and the tests pin down which.
 */
#include <set>

#include "sim_fixture.h"

namespace {

using kvtest::json;
using namespace kvtest;

class SimLifecycleTest : public SimTest {};

TEST_F(SimLifecycleTest, DiscoveryListsTheDefaultCamerasAsNameAndPath) {
  json list = value("discoverCameraDevices");
  // Fatal on purpose, because the checks below index three entries and mean nothing on a shorter
  // list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], "Kovira KV-0821-C12-M (/dev/video0)");
  EXPECT_EQ(list[1], "Kovira KV-0234-C2-M (/dev/video2)");
  EXPECT_EQ(list[2], "HD USB Camera (/dev/video4)");
  // The USB maker camera is the eHDR one (0821 in its name), the MIPI one is not.
  EXPECT_NE(list[0].get<std::string>().find("0821"), std::string::npos);
  EXPECT_EQ(list[1].get<std::string>().find("0821"), std::string::npos);
  EXPECT_EQ(list[1].get<std::string>().find("0822"), std::string::npos);
}

TEST_F(SimLifecycleTest, HandlesFollowTheCameraLifecycle) {
  // The argument is a position in the discovery list, not a path. With three default cameras 0 to
  // 2 are valid, so 3 and -1 below both miss and answer -1 in place of a handle.
  int64_t handle = value("initializeCameraDevice", 0).get<int64_t>();
  EXPECT_GT(handle, 0);
  EXPECT_EQ(value("initializeCameraDevice", 0), handle) << "an initialised camera keeps its handle";
  EXPECT_EQ(value("initializeCameraDevice", 3), -1);
  EXPECT_EQ(value("initializeCameraDevice", -1), -1);

  // The order is handle, format, width, height. The same arguments are refused before openCamera
  // and accepted after it, so only the open state makes the difference.
  json start = {handle, 1, 640, 480};
  EXPECT_EQ(value("startStreaming", start), busy) << "a closed camera does not stream";
  EXPECT_EQ(value("openCamera", handle), ok);
  EXPECT_TRUE(sim().cameraState(kUsbCamera)["open"]);
  // Opening an open camera is answered with ok and needs no close in between.
  EXPECT_EQ(value("openCamera", handle), ok);
  EXPECT_EQ(value("startStreaming", start), ok);
  EXPECT_TRUE(sim().cameraState(kUsbCamera)["streaming"]);

  EXPECT_EQ(value("closeCamera", handle), ok);
  auto state = sim().cameraState(kUsbCamera);
  EXPECT_FALSE(state["open"]);
  EXPECT_FALSE(state["streaming"]) << "closing ends the stream";

  EXPECT_EQ(value("releaseCameraHandle", handle), ok);
  // Once released, a handle is refused in both shapes: methods that answer a status return
  // invalidHandle, and those that answer data raise the INVALID_HANDLE error.
  EXPECT_EQ(value("openCamera", handle), invalidHandle);
  EXPECT_EQ(value("releaseCameraHandle", handle), invalidHandle);
  EXPECT_EQ(errorCode("getDeviceName", handle), "INVALID_HANDLE");

  // A new number matters because a caller still holding the old handle would otherwise reach the
  // newly initialised camera unnoticed.
  int64_t again = value("initializeCameraDevice", 0).get<int64_t>();
  EXPECT_GT(again, 0);
  EXPECT_NE(again, handle) << "a released handle is never handed out again";
}

// One row of expected answers for a camera. The two nullable fields must be null together, since
// the test looks at usbSpeed alone to decide whether both calls are refused.
struct InfoCase {
  const char* path;
  const char* name;
  const char* interfaceType;
  int maker;
  json usbSpeed;    // null: not supported
  json hardwareId;  // null: not supported
  int headerVersion;
  int maxFps;
};

TEST_F(SimLifecycleTest, CameraInformationPerCamera) {
  const InfoCase cases[] = {
      {kUsbCamera, "Kovira KV-0821-C12-M", "USB", 1, 3, "vid_3407&pid_0821", 3, 60},
      {kMipiCamera, "Kovira KV-0234-C2-M", "MIPI_CSI2", 1, nullptr, nullptr, 2, 60},
      {kUvcCamera, "HD USB Camera", "USB", 0, 2, "vid_1bcf&pid_2c99", 0, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int64_t h = initialize(c.path);
    EXPECT_EQ(value("getDeviceName", h), c.name);
    EXPECT_EQ(value("getDeviceInterfaceType", h), c.interfaceType);
    EXPECT_EQ(value("isKoviraCamera", h), c.maker);
    EXPECT_EQ(value("getHeaderVersion", h), c.headerVersion);
    EXPECT_EQ(value("getMaxFPS", h), c.maxFps);
    if (c.usbSpeed.is_null()) {
      EXPECT_EQ(errorCode("getUSBDeviceSpeed", h), "NOT_SUPPORTED");
      EXPECT_EQ(errorCode("getHardwareID", h), "NOT_SUPPORTED");
    } else {
      EXPECT_EQ(value("getUSBDeviceSpeed", h), c.usbSpeed);
      EXPECT_EQ(value("getHardwareID", h), c.hardwareId);
    }
    // Exactly the header of the camera's header version is there.
    for (int version : {2, 3}) {
      // The method name is built from the version. The MIPI row with version 2 gets V2 answered
      // and V3 refused, while the row with version 0 matches neither and has both refused.
      const std::string method = "getBootdataHeaderV" + std::to_string(version);
      if (version == c.headerVersion) {
        json header = value(method, h);
        EXPECT_TRUE(header["productName"].is_string());
        // Only the low byte is compared, which holds a character code; higher bits may be set
        // without failing the check.
        EXPECT_EQ(header["sensorType"].get<int>() & 0xFF, 'C');
        EXPECT_TRUE(header["sensorFuseId"].is_string());
      } else {
        EXPECT_EQ(errorCode(method, h), "NOT_SUPPORTED");
      }
    }
  }
}

TEST_F(SimLifecycleTest, FormatListsHoldEveryFormatAndTheCommonSizes) {
  for (const char* path : {kUsbCamera, kMipiCamera, kUvcCamera}) {
    SCOPED_TRACE(path);
    json list = value("getFormatList", initialize(path));
    std::set<int> formats;
    std::set<std::pair<int, int>> sizes;
    for (size_t i = 0; i < list.size(); ++i) {
      const json& f = list[i];
      // Keys are gathered in iteration order, so this checks their order as well as their names.
      // It relies on a JSON type that keeps insertion order; a sorted one would start with format.
      EXPECT_EQ(std::vector<std::string>({"mediatypeIdx", "width", "height", "framerate", "format"}), [&] {
        std::vector<std::string> keys;
        for (const auto& [k, v] : f.items()) keys.push_back(k);
        return keys;
      }());
      // The index must equal the position in the list, because setFormat takes it to pick an
      // entry.
      EXPECT_EQ(f["mediatypeIdx"], i);
      EXPECT_GT(f["framerate"].get<int>(), 0);
      formats.insert(f["format"].get<int>());
      sizes.insert({f["width"].get<int>(), f["height"].get<int>()});
    }
    // The formats must be exactly these four, while the sizes need only include the three below.
    // Sizes are pooled over all formats, so nothing here says that each format offers each size.
    EXPECT_EQ(formats, (std::set<int>{1, 2, 3, 4}));
    for (auto size : {std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{640, 480}}) EXPECT_TRUE(sizes.count(size));
  }
}

TEST_F(SimLifecycleTest, SetFormatSelectsTheStreamOfFormatZero) {
  int64_t h = openCamera(kUsbCamera);
  json list = value("getFormatList", h);
  // Indexes start at 0, so a list of 20 entries would accept 19 and refuse 20.
  const int last = static_cast<int>(list.size()) - 1;
  EXPECT_EQ(value("setFormat", json{h, last + 1}), invalidArgument);
  EXPECT_EQ(value("setFormat", json{h, -1}), invalidArgument);
  EXPECT_EQ(value("setFormat", json{h, last}), ok);
  EXPECT_EQ(sim().cameraState(kUsbCamera)["formatIndex"], last);

  // Format 0 streams the selected format whatever size is sent.
  EXPECT_EQ(value("startStreaming", json{h, 0, 640, 480}), ok);
  json stream = sim().cameraState(kUsbCamera)["streamFormat"];
  // The whole entry is compared, mediatypeIdx included, so a stream of equal size from another
  // entry would not pass.
  EXPECT_EQ(stream, list[static_cast<size_t>(last)]);
  // Index 0 and the 1920x1080 request below are valid in themselves, as the same request succeeds
  // after the stop. The busy answer therefore comes from the running stream, not from the
  // arguments.
  EXPECT_EQ(value("setFormat", json{h, 0}), busy) << "no format change while streaming";
  EXPECT_EQ(value("startStreaming", json{h, 4, 1920, 1080}), busy) << "another format while streaming";
  EXPECT_EQ(value("stopStreaming", h), ok);
  EXPECT_EQ(value("stopStreaming", h), ok);
  EXPECT_EQ(value("startStreaming", json{h, 4, 1234, 1080}), invalidArgument) << "no such format";
  EXPECT_EQ(value("startStreaming", json{h, 4, 1920, 1080}), ok);
  EXPECT_EQ(sim().cameraState(kUsbCamera)["streamFormat"]["format"], 4);
}

TEST_F(SimLifecycleTest, UnpluggedCamerasLeaveDiscoveryAndTheirHandlesFail) {
  // The stream is already running when the camera is pulled, so the test covers loss in
  // mid-stream.
  int64_t h = startStream(kMipiCamera, 1, 640, 480);
  ASSERT_TRUE(sim().unplug(kMipiCamera));
  EXPECT_EQ(value("discoverCameraDevices").size(), 2u);
  // The answer is noDevice, not invalidHandle: the handle is still known, but its camera has gone.
  EXPECT_EQ(value("openCamera", h), noDevice);
  EXPECT_EQ(errorCode("getDeviceName", h), "DEVICE_DISCONNECTED");
  EXPECT_FALSE(sim().cameraState(kMipiCamera)["streaming"]);

  ASSERT_TRUE(sim().plug(kMipiCamera));
  EXPECT_EQ(value("discoverCameraDevices").size(), 3u);
  EXPECT_EQ(value("openCamera", h), noDevice) << "the old handle stays dead";
  // Plugging in restores the discovery entry only. A caller has to initialise again, and the new
  // handle is larger than the old one.
  EXPECT_GT(initialize(kMipiCamera), h);
  EXPECT_FALSE(sim().unplug("/dev/video9"));
}

// Bad input: every method answers with an error or a status, never a crash.
struct BadInput {
  const char* method;
  json args;
  json expected;  // a status, or the error code as text
};

TEST_F(SimLifecycleTest, BadInputGetsTheSdkErrorStatus) {
  const int64_t h = openCamera(kUsbCamera);
  const int64_t unknown = 987654;
  // Arguments of the wrong JSON type or number raise the INVALID_ARGUMENT error. Well-formed
  // arguments with a bad value give a status from methods that answer one, and an error code from
  // those that answer data. So setFormat with [h] is an error, but with [unknown, 0] it returns
  // invalidHandle. A one-element array is not the same as a bare handle: openCamera refuses [h]
  // although h is open.
  const BadInput cases[] = {
      {"openCamera", "1", "INVALID_ARGUMENT"},
      {"openCamera", json::array({h}), "INVALID_ARGUMENT"},
      {"openCamera", 1.5, "INVALID_ARGUMENT"},
      {"openCamera", unknown, invalidHandle},
      {"closeCamera", nullptr, "INVALID_ARGUMENT"},
      {"initializeCameraDevice", "0", "INVALID_ARGUMENT"},
      {"getDeviceName", unknown, "INVALID_HANDLE"},
      {"getDeviceName", json::object(), "INVALID_ARGUMENT"},
      {"getMaxFPS", -1, "INVALID_HANDLE"},
      {"setFormat", json::array({h}), "INVALID_ARGUMENT"},
      {"setFormat", json::array({h, "0"}), "INVALID_ARGUMENT"},
      {"setFormat", json::array({unknown, 0}), invalidHandle},
      {"startStreaming", json::array({h, 1, 640}), "INVALID_ARGUMENT"},
      {"startStreaming", json::array({h, 9, 640, 480}), invalidArgument},
      {"getUVCImageProcessing", json::array({h, 17}), "INVALID_ARGUMENT"},
      {"getUVCImageProcessing", json::array({h, -1}), "INVALID_ARGUMENT"},
      {"getUVCImageProcessing", h, "INVALID_ARGUMENT"},
      {"getISPImageProcessing", json::array({h, 29}), "INVALID_ARGUMENT"},
      {"setUVCImageProcessing", json::array({h, 0, 1}), "INVALID_ARGUMENT"},
      {"setISPImageProcessing", json::array({h, 0, 1, 0}), "INVALID_ARGUMENT"},
      {"setISPImageProcessing", json::array({h, 40, 1}), invalidArgument},
      {"setISPImageProcessing", json::array({unknown, 0, 1}), invalidHandle},
      {"getCurrentGain", h, "INVALID_ARGUMENT"},
      {"loadProfileConfig", json::array({h, 5}), "INVALID_ARGUMENT"},
      {"loadProfileConfig", json::array({h, "not json"}), invalidArgument},
      {"upgradeSensorFW", json::array({h}), "INVALID_ARGUMENT"},
      {"upgradeFX3FW", json::array({3, 4}), "INVALID_ARGUMENT"},
      {"ap1302I2CRead", json{{"handleId", h}}, "INVALID_ARGUMENT"},
      {"ap1302I2CWrite", json{{"handleId", h}, {"regAddr", 0x10000}, {"data", 1}}, invalidArgument},
      {"sensorRegisterRead", json{{"handleId", h}, {"sid", "1"}, {"addr", 2}}, "INVALID_ARGUMENT"},
      {"genericI2CWrite",
       json{{"handleId", h}, {"slvAddr", 0x48}, {"regLen", 1}, {"regAddr", 0}, {"dataLen", 2}, {"data", "12"}},
       "INVALID_ARGUMENT"},
      {"setYamlRoutes", "/tmp/routes.yaml", "INVALID_ARGUMENT"},
      {"setYamlRoutes", json{{"yamlPath", 3}}, "INVALID_ARGUMENT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.args.dump());
    kv::MethodReply reply = call(c.method, c.args);
    // The JSON type of the expected value picks the shape: text means an error code, a number
    // means a status inside an ordinary reply.
    if (c.expected.is_string()) {
      ASSERT_EQ(reply.kind, kv::MethodReply::Kind::error);
      EXPECT_EQ(reply.error.code, c.expected.get<std::string>());
      EXPECT_FALSE(reply.error.message.value_or("").empty());
    } else {
      ASSERT_TRUE(reply.isValue());
      EXPECT_EQ(reply.value, c.expected);
    }
  }
  EXPECT_EQ(call("noSuchMethod").kind, kv::MethodReply::Kind::notImplemented);
  // The camera is still fine.
  EXPECT_EQ(value("getDeviceName", h), "Kovira KV-0821-C12-M");
}

TEST_F(SimLifecycleTest, ACameraSetFromJsonReplacesTheDefaultOne) {
  // Brace depth decides the JSON shape here. The extra pair around the format entry makes an array
  // holding one object; without it formats would become an object. The second camera gives no path
  // and starts unplugged.
  json set = {{"cameras",
               {{{"name", "Bench Cam 0822"},
                 {"path", "/dev/video7"},
                 {"maker", true},
                 {"formats", {{{"format", "NV12"}, {"width", 320}, {"height", 240}, {"framerate", 15}}}},
                 {"ispOverrides", {{"brightness", {{"min", -5}, {"max", 5}, {"default", 1}}}}}},
                {{"name", "Spare"}, {"plugged", false}}}}};
  sim().reset(set);
  // The count includes the unplugged camera, which discovery leaves out.
  EXPECT_EQ(sim().cameraCount(), 2);
  EXPECT_EQ(value("discoverCameraDevices"), json::array({"Bench Cam 0822 (/dev/video7)"}));
  int64_t h = openCamera("/dev/video7");
  EXPECT_EQ(value("getFormatList", h),
            json::parse(R"([{"mediatypeIdx":0,"width":320,"height":240,"framerate":15,"format":3}])"));
  // The override replaces min, max and default; the step, which it does not mention, is 1.
  EXPECT_EQ(value("getISPImageProcessingRange", json{h, 0}), json::parse(R"({"min":-5,"max":5,"step":1,"default":1})"));
  // 0822 marks an eHDR camera: its eHDR controls exist.
  EXPECT_TRUE(value("getISPImageProcessing", json{h, 22}).contains("value"));
  ASSERT_TRUE(sim().plug("/dev/video2"));
  EXPECT_EQ(value("discoverCameraDevices").size(), 2u) << "the second camera's default path";

  // The first set has a camera without a name, the second is broken JSON, and the third has a
  // format entry with RGB and no framerate. Had a refusal brought the default set back, the count
  // below would be 3.
  EXPECT_THROW(sim().reset(R"({"cameras":[{"path":"/dev/video0"}]})"), std::runtime_error);
  EXPECT_THROW(sim().reset("[1,2"), std::runtime_error);
  EXPECT_THROW(sim().reset(R"({"cameras":[{"name":"A","formats":[{"format":"RGB","width":2,"height":2}]}]})"),
               std::runtime_error);
  EXPECT_EQ(sim().cameraCount(), 2) << "a refused set keeps the current one";
}

}  // namespace
