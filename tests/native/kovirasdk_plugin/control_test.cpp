#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <future>

#include "core/platform/channel/plugin_library.h"
#include "kvsim_control.h"
#include "sim_fixture.h"

namespace {

using kvtest::json;
using namespace kvtest;

class SimControlTest : public SimTest {};

TEST_F(SimControlTest, OperationsFailAnswerNothingOrAnswerAsTold) {
  int64_t h = initialize(kUsbCamera);
  sim().failOperation("openCamera", 5, 1);
  EXPECT_EQ(value("openCamera", h), 5);
  EXPECT_FALSE(sim().cameraState(kUsbCamera)["open"]) << "a failed operation does nothing";
  EXPECT_EQ(value("openCamera", h), ok) << "once only";

  sim().failOperation("getMaxFPS", -7);
  EXPECT_EQ(value("getMaxFPS", h), -7) << "integer replies carry the status";
  sim().failOperation("getDeviceName", 3);
  kv::MethodReply failed = call("getDeviceName", h);
  EXPECT_EQ(failed.kind, kv::MethodReply::Kind::error);
  EXPECT_EQ(failed.error.code, "SIMULATED_ERROR");
  EXPECT_EQ(failed.error.message, "Simulated failure (status 3)");

  sim().errorOperation("getFormatList", "E_USB", "transfer stalled");
  kv::MethodReply stalled = call("getFormatList", h);
  EXPECT_EQ(stalled.error.code, "E_USB");
  EXPECT_EQ(stalled.error.message, "transfer stalled");

  sim().answerNull("getHeaderVersion", 1);
  EXPECT_EQ(call("getHeaderVersion", h), kv::MethodReply::ofValue(nullptr));
  EXPECT_EQ(value("getHeaderVersion", h), 3);
  sim().answerNotImplemented("getHardwareID");
  EXPECT_EQ(call("getHardwareID", h).kind, kv::MethodReply::Kind::notImplemented);

  sim().neverAnswer("closeCamera", 1);
  EXPECT_THROW(run(channel_.invoke("closeCamera", h), 100), std::runtime_error);
  EXPECT_TRUE(sim().cameraState(kUsbCamera)["open"]) << "an unanswered call is not performed";
  EXPECT_EQ(value("closeCamera", h), ok);

  sim().clearFaults();
  EXPECT_EQ(value("getMaxFPS", h), 60);
  EXPECT_THROW(sim().failOperation("noSuchMethod", 1), std::runtime_error);
}

TEST_F(SimControlTest, FaultsOfOneCameraLeaveTheOthersAlone) {
  int64_t usb = initialize(kUsbCamera);
  int64_t mipi = initialize(kMipiCamera);
  sim().failOperation("openCamera", 6);
  sim().failOperationFor("openCamera", kUsbCamera, 5, 1);
  EXPECT_EQ(value("openCamera", usb), 5);
  EXPECT_EQ(value("openCamera", mipi), 6) << "the fault of every camera still applies to the others";
  EXPECT_EQ(value("openCamera", usb), 6) << "once only, then the fault of every camera";
  sim().clearFaults();
  sim().failOperationFor("openCamera", kMipiCamera, 4);
  EXPECT_EQ(value("openCamera", usb), ok);
  EXPECT_EQ(value("openCamera", mipi), 4);
  sim().clearFaults();
  EXPECT_EQ(value("openCamera", mipi), ok);
}

TEST_F(SimControlTest, LateAnswersComeAfterLaterCallsButTheOperationIsDone) {
  int64_t h = initialize(kUsbCamera);
  sim().answerLate("openCamera", 150, 1);
  std::vector<std::string> order;
  const json handle = h;
  auto late = [&]() -> QCoro::Task<> {
    kv::MethodReply reply = co_await channel_.invoke("openCamera", handle);
    order.push_back("open " + reply.value.dump());
  };
  auto quick = [&]() -> QCoro::Task<> {
    kv::MethodReply reply = co_await channel_.invoke("getDeviceName", handle);
    order.push_back("name " + reply.value.dump());
  };
  auto a = late();
  auto b = quick();
  ASSERT_TRUE(waitUntil([&] { return order.size() == 1; }));
  EXPECT_EQ(order[0], "name \"Kovira KV-0821-C12-M\"");
  EXPECT_TRUE(sim().cameraState(kUsbCamera)["open"]);
  ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order[1], "open 0");
}

TEST_F(SimControlTest, TheCallLogHoldsEveryCallWithItsWireArguments) {
  int64_t h = openCamera(kUsbCamera);
  sim().clearCallLog();
  EXPECT_EQ(value("setUVCImageProcessing", json{h, 0, 12, 0}), ok);
  EXPECT_EQ(value("setISPImageProcessing", json{h, 6, 5000}), ok);
  sim().failOperation("stopStreaming", 1, 1);
  EXPECT_EQ(value("stopStreaming", h), 1);
  value("getKoviraSDKVersion");
  json log = sim().callLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], (json{{"method", "setUVCImageProcessing"}, {"args", {h, 0, 12, 0}}}));
  EXPECT_EQ(log[2]["method"], "stopStreaming") << "faulted calls are logged too";
  EXPECT_EQ(log[2]["args"], h);
  EXPECT_TRUE(log[3]["args"].is_null());
  EXPECT_EQ(sim().callsOf("setISPImageProcessing"), (std::vector<json>{{h, 6, 5000}}));
  EXPECT_EQ(sim().handleOf(kUsbCamera), h);
  EXPECT_EQ(sim().handleOf(kUvcCamera), -1);
}

TEST_F(SimControlTest, ACameraSetFileReplacesTheCameras) {
  QTemporaryDir dir;
  QFile file(dir.filePath("cameras.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"cameras":[{"name":"Lab Cam","path":"/dev/video3"}]})");
  file.close();
  auto load = kv::PluginLibrary::resolveAs<int (*)(const char*)>("libkovirasdk_plugin.so", "kvsim_load_config_file");
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load(dir.filePath("cameras.json").toUtf8().constData()), 0);
  EXPECT_EQ(value("discoverCameraDevices"), json::array({"Lab Cam (/dev/video3)"}));
  EXPECT_EQ(load(dir.filePath("missing.json").toUtf8().constData()), -1);
  EXPECT_EQ(sim().cameraCount(), 1);
}

TEST_F(SimControlTest, TheStartupSetComesFromKoviraSimConfig) {
  QTemporaryDir dir;
  QFile file(dir.filePath("set.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"cameras":[{"name":"Env Cam","path":"/dev/video5"},{"name":"Env Cam 2"}]})");
  file.close();
  qputenv("KOVIRA_SIM_CONFIG", dir.filePath("set.json").toUtf8());
  sim().reset();
  EXPECT_EQ(value("discoverCameraDevices"), json::array({"Env Cam (/dev/video5)", "Env Cam 2 (/dev/video2)"}));
  qputenv("KOVIRA_SIM_CONFIG", dir.filePath("missing.json").toUtf8());
  sim().reset();
  EXPECT_EQ(sim().cameraCount(), 3) << "an unreadable file falls back to the default set";
  qunsetenv("KOVIRA_SIM_CONFIG");
}

TEST_F(SimControlTest, AStartupSetThatIsNoRegularFileIsRefusedWithoutWaitingForIt) {
  QTemporaryDir dir;
  const std::string fifo = dir.filePath("fifo.json").toStdString();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.json"));
  // Sparse: as large as it says, without taking the room.
  QFile huge(dir.filePath("huge.json"));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  ASSERT_TRUE(huge.resize(qint64{KVSIM_MAX_CAMERA_SET_FILE_BYTES} + 1));
  huge.close();
  struct Case {
    std::string path;
    std::string why;
  };
  const Case cases[] = {
      {fifo, "not a regular file"},
      {dir.filePath("folder.json").toStdString(), "not a regular file"},
      {dir.filePath("huge.json").toStdString(),
       "larger than " + std::to_string(KVSIM_MAX_CAMERA_SET_FILE_BYTES) + " bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    qputenv("KOVIRA_SIM_CONFIG", QByteArray::fromStdString(c.path));
    testing::internal::CaptureStderr();
    std::future<void> reset = std::async(std::launch::async, [] { sim().reset(); });
    if (reset.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // A reader blocked in opening the FIFO: a writer that opens and closes it lets it go.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      reset.wait();
      ADD_FAILURE() << "the reset waited for the file";
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "kovirasdk simulator: KOVIRA_SIM_CONFIG " + c.path + " ignored (" + c.why +
                        "); using the default cameras\n");
    EXPECT_EQ(sim().cameraCount(), 3);
  }
  qunsetenv("KOVIRA_SIM_CONFIG");
}

// The second camera of a start-up set gets one text field too long: the set is refused with a
// line that names the camera and the field, and the default cameras are used.
TEST_F(SimControlTest, AStartupSetWithAnOverlongTextIsRefusedNamingTheField) {
  constexpr size_t kMax = KVSIM_MAX_CAMERA_TEXT_CHARS;
  const std::string tooLong(kMax + 1, 'x');
  struct Case {
    std::string label;
    json camera;
    std::string refusal;  // empty: the set is used
  };
  const std::string longer = " is longer than " + std::to_string(kMax) + " characters";
  std::string twoByteName;
  for (size_t i = 0; i < kMax; ++i) twoByteName += "\xC3\xA9";
  const std::vector<Case> cases = {
      {"name", {{"name", tooLong}}, "cameras[1]: \"name\"" + longer},
      {"path", {{"name", "B"}, {"path", "/dev/" + tooLong.substr(5)}}, "cameras[1]: \"path\"" + longer},
      {"hardware id", {{"name", "B"}, {"hardwareId", tooLong}}, "cameras[1]: \"hardwareId\"" + longer},
      {"firmware version", {{"name", "B"}, {"firmware", {{"usb", tooLong}}}}, "cameras[1].firmware: \"usb\"" + longer},
      {"header text",
       {{"name", "B"}, {"maker", true}, {"header", {{"productName", tooLong}}}},
       "cameras[1].header.productName" + longer},
      {"header key", {{"name", "B"}, {"header", {{tooLong, 1}}}}, "cameras[1].header: a key" + longer},
      {"stored profile",
       {{"name", "B"}, {"profile", std::string(KVSIM_MAX_CAMERA_PROFILE_CHARS + 1, ' ')}},
       "cameras[1]: \"profile\" is longer than " + std::to_string(KVSIM_MAX_CAMERA_PROFILE_CHARS) + " characters"},
      {"name of the largest length", {{"name", std::string(kMax, 'n')}}, ""},
      // Characters, not bytes: two bytes each in UTF-8.
      {"name of two-byte characters", {{"name", twoByteName}}, ""},
  };
  QTemporaryDir dir;
  const std::string path = dir.filePath("set.json").toStdString();
  qputenv("KOVIRA_SIM_CONFIG", QByteArray::fromStdString(path));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(json{{"cameras", {{{"name", "A"}}, c.camera}}}.dump()));
    file.close();

    testing::internal::CaptureStderr();
    sim().reset();
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.refusal.empty()) {
      EXPECT_EQ(said, "");
      EXPECT_EQ(sim().cameraCount(), 2);
      EXPECT_EQ(value("discoverCameraDevices")[1], c.camera["name"].get<std::string>() + " (/dev/video2)");
    } else {
      EXPECT_EQ(said, "kovirasdk simulator: KOVIRA_SIM_CONFIG " + path + " ignored (" + c.refusal +
                          "); using the default cameras\n");
      EXPECT_EQ(sim().cameraCount(), 3);
    }
  }
  qunsetenv("KOVIRA_SIM_CONFIG");
}

TEST_F(SimControlTest, AResetInvalidatesEveryHandle) {
  int64_t h = startStream(kUsbCamera, 1, 640, 480);
  sim().reset();
  EXPECT_EQ(value("openCamera", h), invalidHandle);
  EXPECT_FALSE(sim().cameraState(kUsbCamera)["streaming"]);
}

TEST(SimAlongsideOtherPluginsTest, EachLibraryServesItsOwnChannel) {
  // Loaded together (with global symbols), the plugins must not answer for each other.
  kv::ChannelRegistry::instance().setPluginLibrary("kv_test_echo", "libkv_test_echo_plugin.so");
  kv::MethodChannel echo("kv_test_echo");
  kv::MethodChannel sdk("kovirasdk");
  json args = {{"a", 1}};
  EXPECT_EQ(run(echo.invoke("echo", args)).value, args);
  EXPECT_EQ(run(sdk.invoke("getKoviraSDKVersion")).value, "2.8.4");
  EXPECT_EQ(run(echo.invoke("echo", args)).value, args);
}

}  // namespace
