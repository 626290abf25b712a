#include <QFile>
#include <QTemporaryDir>

#include "sim_fixture.h"

namespace {

using kvtest::json;
using namespace kvtest;

class SimFirmwareTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sim().setOption("upgradeStepMs", 1);
    channel_.setMethodCallHandler([this](const std::string& method, const json& args) {
      events_.push_back(method == "onProgressUpdate"
                            ? args["type"].get<std::string>() + " " + std::to_string(args["progress"].get<int>())
                            : method);
    });
  }
  void TearDown() override {
    channel_.setMethodCallHandler(nullptr);
    SimTest::TearDown();
  }
  std::string firmwareFile(const QString& name, const QByteArray& bytes = "\x01\x02\x03\x04") {
    QFile file(dir_.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return dir_.filePath(name).toStdString();
  }
  // Runs a call and records its reply among the progress events.
  json upgrade(const std::string& method, json args) {
    kv::MethodReply reply = call(method, std::move(args));
    EXPECT_TRUE(reply.isValue());
    events_.push_back("reply " + reply.value.dump());
    return reply.value;
  }

  QTemporaryDir dir_;
  std::vector<std::string> events_;
};

TEST_F(SimFirmwareTest, VersionsPerCamera) {
  int64_t usb = initialize(kUsbCamera);
  EXPECT_EQ(value("getUSBFirmwareVersion", usb), "24.03.11");
  EXPECT_EQ(value("getSensorFirmwareVersion", usb), "1.6.2");
  EXPECT_EQ(errorCode("getRAVNFirmwareVersion", usb), "NOT_SUPPORTED") << "RAVN is on MIPI cameras only";
  int64_t mipi = initialize(kMipiCamera);
  EXPECT_EQ(value("getRAVNFirmwareVersion", mipi), "3.2.0");
  EXPECT_EQ(errorCode("getUSBFirmwareVersion", mipi), "NOT_SUPPORTED");
  int64_t plain = initialize(kUvcCamera);
  EXPECT_EQ(errorCode("getSensorFirmwareVersion", plain), "NOT_SUPPORTED");
}

TEST_F(SimFirmwareTest, SensorUpgradeReportsProgressBeforeItsReply) {
  int64_t h = openCamera(kUsbCamera);
  sim().setOption("upgradeSteps", 5);
  EXPECT_EQ(value("cleanSensorFW", h), ok);
  EXPECT_EQ(value("getSensorFirmwareVersion", h), "") << "erased boot data";
  EXPECT_EQ(upgrade("upgradeSensorFW", json{h, firmwareFile("KV0821_v1.7.0.bin")}), ok);
  EXPECT_EQ(events_, (std::vector<std::string>{"sensor_upgrade_progress 0", "sensor_upgrade_progress 25",
                                               "sensor_upgrade_progress 50", "sensor_upgrade_progress 75",
                                               "sensor_upgrade_progress 100", "reply 0"}));
  EXPECT_EQ(value("getSensorFirmwareVersion", h), "1.7.0");
}

TEST_F(SimFirmwareTest, SensorUpgradeFailures) {
  int64_t h = openCamera(kUsbCamera);
  EXPECT_EQ(upgrade("upgradeSensorFW", json{h, dir_.filePath("missing.bin").toStdString()}), failed);
  EXPECT_EQ(upgrade("upgradeSensorFW", json{h, firmwareFile("empty.bin", "")}), failed);
  EXPECT_EQ(upgrade("upgradeSensorFW", json{987, firmwareFile("a.bin")}), invalidHandle);
  EXPECT_EQ(upgrade("upgradeSensorFW", json{openCamera(kUvcCamera), firmwareFile("a.bin")}), notSupported);
  EXPECT_EQ(events_.size(), 4u) << "no progress for a refused upgrade";

  events_.clear();
  sim().setOption("upgradeSteps", 3);
  sim().setOption("upgradeFailAt", 50);
  EXPECT_EQ(upgrade("upgradeSensorFW", json{h, firmwareFile("b_2.0.0.bin")}), failed);
  EXPECT_EQ(events_, (std::vector<std::string>{"sensor_upgrade_progress 0", "sensor_upgrade_progress 50", "reply -1"}));
  EXPECT_EQ(value("getSensorFirmwareVersion", h), "1.6.2");
}

TEST_F(SimFirmwareTest, ProgramModeTakesTheCameraOffUntilTheFx3Upgrade) {
  int64_t h = startStream(kUsbCamera, 4, 640, 480);
  sim().setOption("upgradeSteps", 2);
  EXPECT_EQ(upgrade("upgradeFX3FW", json{3, firmwareFile("fx3_24.05.02.img")}), noDevice) << "no camera to program";
  EXPECT_EQ(value("gotoFX3ProgramMode", h), ok);
  EXPECT_EQ(value("discoverCameraDevices").size(), 2u);
  EXPECT_EQ(value("openCamera", h), noDevice) << "the camera re-enumerated";
  EXPECT_FALSE(sim().cameraState(kUsbCamera)["streaming"]);

  EXPECT_EQ(upgrade("upgradeFX3FW", json{7, firmwareFile("fx3_24.05.02.img")}), invalidArgument);
  events_.clear();
  EXPECT_EQ(upgrade("upgradeFX3FW", json{3, firmwareFile("fx3_24.05.02.img")}), ok);
  EXPECT_EQ(events_, (std::vector<std::string>{"fx3_upgrade_progress 0", "fx3_upgrade_progress 100", "reply 0"}));
  EXPECT_EQ(value("discoverCameraDevices").size(), 3u);
  EXPECT_EQ(value("getUSBFirmwareVersion", initialize(kUsbCamera)), "24.05.02");
  EXPECT_EQ(value("gotoFX3ProgramMode", initialize(kMipiCamera)), notSupported);
}

TEST_F(SimFirmwareTest, TwoSensorUpgradesRunSideBySide) {
  // Each camera has its own upgrade; the same camera refuses a second one while busy.
  int64_t usb = openCamera(kUsbCamera);
  int64_t mipi = openCamera(kMipiCamera);
  sim().setOption("upgradeSteps", 11);
  sim().setOption("upgradeStepMs", 5);
  const std::string file = firmwareFile("s_3.0.0.bin");
  std::vector<json> replies;
  const json usbArgs = {usb, file};
  const json mipiArgs = {mipi, file};
  auto first = [&]() -> QCoro::Task<> {
    replies.push_back(co_await channel_.invokeMethod("upgradeSensorFW", usbArgs));
  };
  auto second = [&]() -> QCoro::Task<> {
    replies.push_back(co_await channel_.invokeMethod("upgradeSensorFW", mipiArgs));
    replies.push_back(co_await channel_.invokeMethod("upgradeSensorFW", mipiArgs));
  };
  auto a = first();
  auto b = second();
  ASSERT_TRUE(waitUntil([&] { return replies.size() == 3; }));
  EXPECT_EQ(std::count(replies.begin(), replies.end(), json(0)), 3);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "sensor_upgrade_progress 100"), 3);

  sim().setOption("upgradeStepMs", 20);
  replies.clear();
  auto c = first();
  auto d = first();
  ASSERT_TRUE(waitUntil([&] { return replies.size() == 2; }));
  EXPECT_EQ(replies, (std::vector<json>{busy, ok}));
}

TEST_F(SimFirmwareTest, ImageHeadersMustFitTheCallAndHoldTheirPayload) {
  sim().setOption("upgradeSteps", 2);
  auto image = [](const std::string& kind, const std::string& length, int payload) {
    return QByteArray::fromStdString("KOVIRA SIMULATED FIRMWARE\nkind=" + kind +
                                     "\nmodule=KV0821\nversion=9.9.9\nlength=" + length + "\n" +
                                     std::string(static_cast<size_t>(payload), 'x'));
  };
  struct Case {
    const char* label;
    QByteArray bytes;
    json reply;
    std::string version;
  };
  const std::vector<Case> cases = {
      {"sensor image", image("ISP", "16", 16), ok, "9.9.9"},
      {"RAVN image", image("RAVN", "4", 8), ok, "9.9.9"},
      {"UVC image", image("UVC", "16", 16), failed, "1.6.2"},
      {"short payload", image("ISP", "16", 15), failed, "1.6.2"},
      {"no length", image("ISP", "", 4), failed, "1.6.2"},
      {"no header", "\x01\x02", ok, "2.0.1"},
  };
  for (const auto& c : cases) {
    sim().reset();
    sim().setOption("upgradeSteps", 2);
    sim().setOption("upgradeStepMs", 1);
    int64_t h = openCamera(kUsbCamera);
    EXPECT_EQ(upgrade("upgradeSensorFW", json{h, firmwareFile("KV0821_ISP_v2.0.1.bin", c.bytes)}), c.reply) << c.label;
    EXPECT_EQ(value("getSensorFirmwareVersion", h), c.version) << c.label;
  }

  // The controller takes UVC images only; the header's version is reported.
  int64_t h = initialize(kUsbCamera);
  EXPECT_EQ(value("gotoFX3ProgramMode", h), ok);
  EXPECT_EQ(upgrade("upgradeFX3FW", json{3, firmwareFile("fx3_24.05.02.img", image("ISP", "1", 1))}), failed);
  EXPECT_EQ(upgrade("upgradeFX3FW", json{3, firmwareFile("fx3_24.05.02.img", image("UVC", "1", 1))}), ok);
  EXPECT_EQ(value("getUSBFirmwareVersion", initialize(kUsbCamera)), "9.9.9");
}

}  // namespace
