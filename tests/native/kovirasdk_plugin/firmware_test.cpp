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
  // A simulated image: the header, then `payload` bytes (the header's length unless given).
  static QByteArray image(const std::string& kind, const std::string& version, int payload = 16,
                          const std::string& length = "") {
    return QByteArray::fromStdString("KOVIRA SIMULATED FIRMWARE\nkind=" + kind + "\nmodule=KV0821\nversion=" + version +
                                     "\nlength=" + (length.empty() ? std::to_string(payload) : length) + "\n" +
                                     std::string(static_cast<size_t>(payload), 'x'));
  }
  std::string firmwareFile(const QString& name, const QByteArray& bytes = image("ISP", "1.0.0")) {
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
  EXPECT_EQ(upgrade("upgradeSensorFW", json{h, firmwareFile("KV0821_v1.7.0.bin", image("ISP", "1.7.0"))}), ok);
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
  EXPECT_EQ(upgrade("upgradeSensorFW", json{h, firmwareFile("b_2.0.0.bin", image("ISP", "2.0.0"))}), failed);
  EXPECT_EQ(events_, (std::vector<std::string>{"sensor_upgrade_progress 0", "sensor_upgrade_progress 50", "reply -1"}));
  EXPECT_EQ(value("getSensorFirmwareVersion", h), "1.6.2");
}

TEST_F(SimFirmwareTest, ProgramModeTakesTheCameraOffUntilTheFx3Upgrade) {
  int64_t h = startStream(kUsbCamera, 4, 640, 480);
  sim().setOption("upgradeSteps", 2);
  EXPECT_EQ(upgrade("upgradeFX3FW", json{3, firmwareFile("fx3_24.05.02.img", image("UVC", "24.05.02"))}), noDevice)
      << "no camera to program";
  EXPECT_EQ(value("gotoFX3ProgramMode", h), ok);
  EXPECT_EQ(value("discoverCameraDevices").size(), 2u);
  EXPECT_EQ(value("openCamera", h), noDevice) << "the camera re-enumerated";
  EXPECT_FALSE(sim().cameraState(kUsbCamera)["streaming"]);

  EXPECT_EQ(upgrade("upgradeFX3FW", json{7, firmwareFile("fx3_24.05.02.img", image("UVC", "24.05.02"))}),
            invalidArgument);
  events_.clear();
  EXPECT_EQ(upgrade("upgradeFX3FW", json{3, firmwareFile("fx3_24.05.02.img", image("UVC", "24.05.02"))}), ok);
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

TEST_F(SimFirmwareTest, OnlyAWholeImageOfTheCallsKindIsWrittenAndReportedByItsOwnRead) {
  QByteArray random(4096, '\0');
  for (int i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 251);
  struct Case {
    const char* label;
    const char* camera;
    QByteArray bytes;
    json reply;
    std::string sensorVersion;
    std::string ravnVersion;  // empty: the camera has no RAVN processor
  };
  const std::vector<Case> cases = {
      {"sensor image", kUsbCamera, image("ISP", "9.9.9"), ok, "9.9.9", ""},
      {"sensor image, MIPI", kMipiCamera, image("ISP", "9.9.9"), ok, "9.9.9", "3.2.0"},
      {"RAVN image, MIPI", kMipiCamera, image("RAVN", "3.3.0", 8, "4"), ok, "2.1.0", "3.3.0"},
      {"RAVN image, no RAVN processor", kUsbCamera, image("RAVN", "3.3.0"), failed, "1.6.2", ""},
      {"UVC image", kUsbCamera, image("UVC", "9.9.9"), failed, "1.6.2", ""},
      {"short payload", kUsbCamera, image("ISP", "9.9.9", 15, "16"), failed, "1.6.2", ""},
      {"length not a number", kUsbCamera, image("ISP", "9.9.9", 4, "4x"), failed, "1.6.2", ""},
      {"no header", kUsbCamera, "\x01\x02", failed, "1.6.2", ""},
      {"random bytes, MIPI", kMipiCamera, random, failed, "2.1.0", "3.2.0"},
  };
  for (const auto& c : cases) {
    sim().reset();
    sim().setOption("upgradeSteps", 2);
    sim().setOption("upgradeStepMs", 1);
    int64_t h = openCamera(c.camera);
    EXPECT_EQ(upgrade("upgradeSensorFW", json{h, firmwareFile("KV0821_ISP_v2.0.1.bin", c.bytes)}), c.reply) << c.label;
    EXPECT_EQ(value("getSensorFirmwareVersion", h), c.sensorVersion) << c.label;
    if (!c.ravnVersion.empty()) {
      EXPECT_EQ(value("getRAVNFirmwareVersion", h), c.ravnVersion) << c.label;
    }
  }

  // The controller takes whole UVC images only; the header's version is reported.
  sim().reset();
  sim().setOption("upgradeSteps", 2);
  sim().setOption("upgradeStepMs", 1);
  int64_t h = initialize(kUsbCamera);
  EXPECT_EQ(value("gotoFX3ProgramMode", h), ok);
  for (const QByteArray& refused : {image("ISP", "9.9.9"), QByteArray("\x01\x02"), random})
    EXPECT_EQ(upgrade("upgradeFX3FW", json{3, firmwareFile("KV0821_UVC_v24.05.02.img", refused)}), failed);
  EXPECT_EQ(upgrade("upgradeFX3FW", json{3, firmwareFile("KV0821_UVC_v24.05.02.img", image("UVC", "9.9.9"))}), ok);
  EXPECT_EQ(value("getUSBFirmwareVersion", initialize(kUsbCamera)), "9.9.9");
}

}  // namespace
