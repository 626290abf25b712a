/*
 * Checks how the two camera data sources turn replies of the SDK channel into models, absent
 * values or exceptions. Each test scripts answers on a fake channel, runs a source's task to its
 * end and then compares the result and the logged calls. The camera source reports most failures
 * as exceptions with a fixed text, while the details source swallows them and leaves the value
 * concerned empty. An answer given with once() serves a single call and one given with on() stays,
 * so the order of scripting and calling matters.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "camera_sdk_fake.h"
#include "core/platform/text_forms.h"
#include "features/camera_management/data/datasources/camera_details_remote_data_source.h"
#include "features/camera_management/data/datasources/camera_remote_data_source.h"
#include "support/event_loop.h"

namespace {

using kv::KyCameraHandle;
using kv::KyCameraInterfaceType;
using kvtest::FakeChannelHandler;

// The text of the exception a task raised, or "" when it raised none.
template <class T>
std::string raised(QCoro::Task<T>&& task) {
  // Running the task to its end brings its exception out here, where the text can be compared as a
  // plain string.
  try {
    kvtest::run(std::move(task));
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

class CameraRemoteDataSourceTest : public kvtest::CameraSdkTest {
 protected:
  kv::CameraRemoteDataSourceImpl source;
};

// Index 1 yields handle 101 from the fake. The entity form carries no handle, so it is compared
// with one that has just the interface type and the initialized flag set.
TEST_F(CameraRemoteDataSourceTest, InitializeGivesAnUnopenedModelWithTheSdkHandle) {
  const kv::CameraModel model = kvtest::run(source.initializeCamera(1));
  EXPECT_EQ(model.handle(), KyCameraHandle{101});
  EXPECT_EQ(sdk->callsOf("initializeCameraDevice").at(0).arguments, kv::json(1));
  EXPECT_EQ(model.toEntity(),
            kv::CameraEntity(kv::CameraFields{.interfaceType = KyCameraInterfaceType::usb, .isInitialized = true}));
}

TEST_F(CameraRemoteDataSourceTest, InitializeRefusesAReplyThatIsNoHandle) {
  struct Case {
    FakeChannelHandler::Answer answer;
    std::string expected;
  };
  // A handle must be positive. Zero and negative numbers are refused as they are, and a null reply
  // is turned into -1 first, which is why the last text names -1.
  for (const Case& c : std::vector<Case>{
           {FakeChannelHandler::value(0), "Exception: Failed to initialize camera: invalid handle KyCameraHandle(0)"},
           {FakeChannelHandler::value(-5), "Exception: Failed to initialize camera: invalid handle KyCameraHandle(-5)"},
           {FakeChannelHandler::null(), "Exception: Failed to initialize camera: invalid handle KyCameraHandle(-1)"},
       }) {
    sdk->once("initializeCameraDevice", c.answer);
    EXPECT_EQ(raised(source.initializeCamera(0)), c.expected);
  }
  sdk->once("initializeCameraDevice", FakeChannelHandler::error("BUSY", "camera busy"));
  // Finding the text at position 0 is a prefix check; the channel's own wording after it is left
  // open.
  EXPECT_EQ(raised(source.initializeCamera(0)).rfind("Exception: Failed to initialize camera device: ", 0), 0u);
}

// Any status other than zero is a failure. Opening and closing include the code in their text,
// with a null reply counting as -1, whereas releasing leaves it out even though the fake answers
// 3.
TEST_F(CameraRemoteDataSourceTest, StatusCallsThrowTheSdkText) {
  sdk->on("openCamera", FakeChannelHandler::value(5));
  sdk->on("releaseCameraHandle", FakeChannelHandler::value(3));
  sdk->on("closeCamera", FakeChannelHandler::null());
  EXPECT_EQ(raised(source.openCamera({100})), "Exception: Failed to open camera (code: 5)");
  EXPECT_EQ(raised(source.releaseCamera({100})), "Exception: Failed to release camera handle");
  EXPECT_EQ(raised(source.closeCamera({100})), "Exception: Failed to close camera (code: -1)");
  EXPECT_EQ(raised(source.setOSPProfileFlag({100}, kv::KyOspProfileFlag::enabledAndSave)), "");
  // The flag crosses the channel as a number after the handle: enabledAndSave is sent as 2.
  EXPECT_EQ(sdk->callsOf("setOSPProfileFlag").at(0).arguments, (kv::json{100, 2}));
}

// The reads run one after another in this order. The path is not among them: it is passed in,
// stored and appended to the device name to form the display name.
TEST_F(CameraRemoteDataSourceTest, CameraInfoReadsFourValuesInOrder) {
  const kv::CameraModel model = kvtest::run(source.getCameraInfo({100}, "/dev/video0"));
  EXPECT_EQ(sdk->methods(), (std::vector<std::string>{"getDeviceName", "getDeviceInterfaceType", "isKoviraCamera",
                                                      "getOSPProfileFlag"}));
  EXPECT_EQ(model.deviceName(), "KV-0821-C12");
  EXPECT_EQ(model.devicePath(), "/dev/video0");
  EXPECT_EQ(model.displayName(), "KV-0821-C12 (/dev/video0)");
  EXPECT_EQ(model.interfaceType(), KyCameraInterfaceType::usb);
  EXPECT_TRUE(model.isKoviraCamera());
  EXPECT_EQ(model.ospProfileFlag(), kv::KyOspProfileFlag::enabled);
  EXPECT_EQ(model.handle(), KyCameraHandle{100});
}

TEST_F(CameraRemoteDataSourceTest, CameraInfoSurvivesAFailedFlagReadButNotAFailedNameRead) {
  // The flag read is optional: its failure gives disabled, which differs from the fake's usual
  // enabled and so shows the fallback at work.
  sdk->once("getOSPProfileFlag", FakeChannelHandler::error("E", "flag"));
  EXPECT_EQ(kvtest::run(source.getCameraInfo({100}, "/dev/video0")).ospProfileFlag(), kv::KyOspProfileFlag::disabled);

  sdk->clearCalls();
  sdk->once("getDeviceName", FakeChannelHandler::error("E", "gone"));
  EXPECT_EQ(raised(source.getCameraInfo({100}, "/dev/video0")).rfind("Exception: Failed to get device name: ", 0), 0u);
  // The name is read first and is required, so its failure ends the sequence before the other
  // three reads.
  EXPECT_EQ(sdk->methods(), std::vector<std::string>{"getDeviceName"});
}

TEST_F(CameraRemoteDataSourceTest, DiscoveryKeepsTheSdkOrder) {
  const auto model = kvtest::run(source.discoverCameras());
  EXPECT_EQ(model.deviceEntries(), kvtest::defaultDiscoveryEntries());
  sdk->once("discoverCameraDevices", FakeChannelHandler::notImplemented());
  EXPECT_EQ(raised(source.discoverCameras()).rfind("Exception: Failed to discover camera devices: ", 0), 0u);
}

// Fixture for the details source. Handle 100 serves throughout, since the interface type is what
// decides which reads are made.
class CameraDetailsDataSourceTest : public kvtest::CameraSdkTest {
 protected:
  kv::CameraDetailsModel details(KyCameraInterfaceType type) {
    return kvtest::run(source.getCameraDetails({100}, type));
  }
  kv::CameraDetailsRemoteDataSourceImpl source;
};

TEST_F(CameraDetailsDataSourceTest, UsbCameraGetsEveryDetail) {
  const auto d = details(KyCameraInterfaceType::usb);
  // Mind the argument order of fromRawData: the product id comes first and the vendor id last.
  EXPECT_EQ(d, kv::CameraDetailsModel::fromRawData("0a2b", "P12", "P12-C", "AB12", kv::KyUsbDeviceSpeed::superSpeed,
                                                   "KV-0821-C12", "3407"));
}

TEST_F(CameraDetailsDataSourceTest, ReadsStartTogether) {
  // Holding back the header version shows which reads do not wait for it. Five calls go out at
  // once; the other two of the seven depend on the version and follow later.
  sdk->on("getHeaderVersion", FakeChannelHandler::value(3, 5));
  details(KyCameraInterfaceType::usb);
  auto methods = sdk->methods();
  ASSERT_EQ(methods.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(methods.begin(), methods.begin() + 5),
            (std::vector<std::string>{"getHeaderVersion", "getHeaderVersion", "getHardwareID", "getUSBDeviceSpeed",
                                      "getDeviceName"}));
}

TEST_F(CameraDetailsDataSourceTest, MipiCameraReadsOnlyTheHeader) {
  // Version 2 selects the V2 header read. Sensor type 0x4D is the letter M in ASCII, which turns
  // product name M1 into module name M1-M.
  sdk->on("getHeaderVersion", FakeChannelHandler::value(2));
  sdk->on("getBootdataHeaderV2", FakeChannelHandler::value(kv::json{{"productName", "M1"}, {"sensorType", 0x4D}}));
  const auto d = details(KyCameraInterfaceType::mipiCsi2);
  auto methods = sdk->methods();
  // Sorted because the two header readers may interleave; the test fixes which calls are made, not
  // their order.
  std::sort(methods.begin(), methods.end());
  EXPECT_EQ(methods, (std::vector<std::string>{"getBootdataHeaderV2", "getBootdataHeaderV2", "getHeaderVersion",
                                               "getHeaderVersion"}));
  EXPECT_EQ(d, kv::CameraDetailsModel::fromRawData(std::nullopt, "M1", "M1-M", std::nullopt, std::nullopt, std::nullopt,
                                                   std::nullopt));
}

TEST_F(CameraDetailsDataSourceTest, UnsupportedHeaderVersionLeavesOnlyUsbDetails) {
  // No header read matches version 4, and V3 is not tried instead. Product name, sensor module and
  // uid come from the header and stay absent, while the USB values are unaffected.
  sdk->on("getHeaderVersion", FakeChannelHandler::value(4));
  const auto d = details(KyCameraInterfaceType::usb);
  EXPECT_EQ(d, kv::CameraDetailsModel::fromRawData("0a2b", std::nullopt, std::nullopt, std::nullopt,
                                                   kv::KyUsbDeviceSpeed::superSpeed, "KV-0821-C12", "3407"));
  EXPECT_EQ(sdk->countOf("getBootdataHeaderV3"), 0);
}

TEST_F(CameraDetailsDataSourceTest, FailedReadsLeaveTheirValuesAbsent) {
  sdk->on("getBootdataHeaderV3", FakeChannelHandler::error("E", "header"));
  sdk->on("getHardwareID", FakeChannelHandler::error("E", "hwid"));
  sdk->on("getUSBDeviceSpeed", FakeChannelHandler::error("E", "speed"));
  // This read succeeds, but an empty name counts as no name, so the result equals a model without
  // any values.
  sdk->on("getDeviceName", FakeChannelHandler::value(""));
  EXPECT_EQ(details(KyCameraInterfaceType::usb), kv::CameraDetailsModel());
  // Ethernet: no device-name read, so no UVC module.
  sdk->on("getDeviceName", FakeChannelHandler::value("Eth"));
  // The USB case above has already read the device name, so the log must be emptied before
  // counting.
  sdk->clearCalls();
  EXPECT_EQ(details(KyCameraInterfaceType::ethernet).uvcModule(), std::nullopt);
  EXPECT_EQ(sdk->countOf("getDeviceName"), 0);
}

TEST_F(CameraDetailsDataSourceTest, HardwareIdsSpeedsAndUids) {
  struct IdCase {
    std::string hardwareId;
    std::optional<std::string> vendor;
    std::optional<std::string> product;
  };
  // With two vid parts the one next to the pid wins, giving vendor 2. Upper-case keys do not
  // match, and a product id is found even without a vendor id.
  for (const IdCase& c : std::vector<IdCase>{{"vid_1&vid_2&pid_3", "2", "3"},
                                             {"VID_1&PID_2", std::nullopt, std::nullopt},
                                             {"", std::nullopt, std::nullopt},
                                             {"usb&pid_0a2b", std::nullopt, "0a2b"}}) {
    sdk->on("getHardwareID", FakeChannelHandler::value(c.hardwareId));
    const auto d = details(KyCameraInterfaceType::usb);
    EXPECT_EQ(d.vendorId(), c.vendor) << c.hardwareId;
    EXPECT_EQ(d.productId(), c.product) << c.hardwareId;
  }
  // A number outside the known speeds becomes unknown, unlike a failed read, which leaves the
  // speed absent.
  sdk->on("getUSBDeviceSpeed", FakeChannelHandler::value(9));
  EXPECT_EQ(details(KyCameraInterfaceType::usb).usbSpeed(), kv::KyUsbDeviceSpeed::unknown);
  sdk->on("getUSBDeviceSpeed", FakeChannelHandler::value(2));
  EXPECT_EQ(details(KyCameraInterfaceType::usb).usbSpeed(), kv::KyUsbDeviceSpeed::high);

  // A numeric fuse id is written in decimal, so 4660 becomes "4660" and not its hexadecimal form
  // 1234. Without a product name there is no sensor module either.
  sdk->on("getBootdataHeaderV3", FakeChannelHandler::value(kv::json{{"sensorFuseId", 4660}}));
  const auto numeric = details(KyCameraInterfaceType::usb);
  EXPECT_EQ(numeric.uid(), "4660");
  EXPECT_EQ(numeric.productName(), std::nullopt);
  EXPECT_EQ(numeric.sensorModule(), std::nullopt);
  // A product name of the wrong type is dropped with the sensor type; the uid is read on its own.
  sdk->on("getBootdataHeaderV3",
          FakeChannelHandler::value(kv::json{{"productName", 12}, {"sensorType", 0x43}, {"sensorFuseId", "ab12"}}));
  const auto wrongType = details(KyCameraInterfaceType::usb);
  EXPECT_EQ(wrongType.productName(), std::nullopt);
  EXPECT_EQ(wrongType.sensorModule(), std::nullopt);
  // A textual fuse id is put into upper case.
  EXPECT_EQ(wrongType.uid(), "AB12");
}

}  // namespace
