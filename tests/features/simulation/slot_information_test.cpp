// What a grid slot writes about its camera, and where the layouts put the slots.
#include <gtest/gtest.h>

#include "features/simulation/presentation/utils/grid_geometry.h"
#include "features/simulation/presentation/utils/slot_information.h"

namespace {

using kv::CameraConfig;
using kv::CameraConfigType;
using kv::GridGeometry;
using kv::KyCameraInterfaceType;
using kv::SimulationLayoutType;
using kv::SlotInformation;

kv::CameraEntity camera(KyCameraInterfaceType interface, bool complete,
                        std::optional<std::string> name = std::nullopt) {
  kv::CameraFields f;
  f.displayName = name;
  f.deviceName = "Kovira Cam";
  f.devicePath = "/dev/video0";
  f.interfaceType = interface;
  if (complete) {
    f.formatList = {kv::CameraFormatEntity(0, 1920, 1080, 30, kv::KyImageFormat::mjpg)};
    f.selectedFormatIndex = 0;
    f.usbSpeed = kv::KyUsbDeviceSpeed::superSpeed;
    f.productId = "0x1234";
    f.vendorId = "0x2b3c";
    f.uid = "ABCDEFGHIJKLMNOPQRST";
  }
  return kv::CameraEntity(f);
}

std::vector<std::string> texts(const std::vector<kv::SlotInformationRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.text());
  return out;
}

TEST(SlotInformationTest, RowsByInterfaceWithTheirMissingValues) {
  CameraConfig withFirmware;
  withFirmware.firmwareInfo = kv::FirmwareInfoEntity{"1.2.3", "4.5", "", KyCameraInterfaceType::usb};
  struct Case {
    KyCameraInterfaceType interface;
    bool complete;
    CameraConfig config;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {KyCameraInterfaceType::usb,
       true,
       withFirmware,
       {"Format: MJPG / 1920 x 1080", "Speed: 5Gbit/s", "FrameRate: 30", "ProductID: 0x1234", "VendorID: 0x2b3c",
        "UID: EFGHIJKLMNOPQRST", "UVC Version: 1.2.3", "Sensor Version: N/A"}},
      {KyCameraInterfaceType::usb,
       false,
       CameraConfig{},
       {"Format: N/A", "Speed: N/A", "FrameRate: N/A", "ProductID: N/A", "VendorID: N/A", "UID: N/A",
        "UVC Version: N/A", "Sensor Version: N/A"}},
      {KyCameraInterfaceType::mipiCsi2,
       true,
       withFirmware,
       {"Format: MJPG / 1920 x 1080", "FrameRate: 30", "UID: EFGHIJKLMNOPQRST", "RAVN Version: 4.5"}},
      {KyCameraInterfaceType::mipiCsi2,
       false,
       CameraConfig{},
       {"Format: N/A", "FrameRate: N/A", "UID: N/A", "RAVN Version: N/A"}},
      {KyCameraInterfaceType::ethernet,
       true,
       withFirmware,
       {"Format: MJPG / 1920 x 1080", "FrameRate: 30", "UID: EFGHIJKLMNOPQRST"}},
      {KyCameraInterfaceType::unknown, false, CameraConfig{}, {"Format: N/A", "FrameRate: N/A", "UID: N/A"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts(SlotInformation::rows(camera(c.interface, c.complete), c.config)), c.rows)
        << kv::toString(c.interface) << " complete " << c.complete;
  }
}

TEST(SlotInformationTest, NameConfigurationSplitAndRate) {
  EXPECT_EQ(SlotInformation::cameraName(camera(KyCameraInterfaceType::usb, false, "Front")), "Front");
  EXPECT_EQ(SlotInformation::cameraName(camera(KyCameraInterfaceType::usb, false)), "Kovira Cam");

  struct Line {
    CameraConfigType type;
    std::optional<std::string> profile;
    std::string text;
  };
  for (const Line& l :
       {Line{CameraConfigType::profile, "Lab", "Profile: Lab"}, Line{CameraConfigType::profile, "", "Profile"},
        Line{CameraConfigType::profile, std::nullopt, "Profile"},
        Line{CameraConfigType::ospProfile, std::nullopt, "OSP Profile"},
        Line{CameraConfigType::defaultConfig, "Lab", "Default"}}) {
    CameraConfig config;
    config.type = l.type;
    config.profileName = l.profile;
    EXPECT_EQ(SlotInformation::configurationLine(config), l.text);
  }

  EXPECT_EQ(SlotInformation::columnSplit(8), std::make_pair(4, 4));
  EXPECT_EQ(SlotInformation::columnSplit(4), std::make_pair(2, 2));
  EXPECT_EQ(SlotInformation::columnSplit(3), std::make_pair(2, 1));
  EXPECT_EQ(SlotInformation::fpsText(0), "0.0 FPS");
  EXPECT_EQ(SlotInformation::fpsText(29.96), "30.0 FPS");
  EXPECT_EQ(SlotInformation::fpsText(29.94), "29.9 FPS");
}

TEST(GridGeometryTest, CellsOfEachLayoutAndTheirSixteenByNineBoxes) {
  const QSize size(1632, 938);  // 1600 x 900 inside the padding
  struct Case {
    SimulationLayoutType layout;
    std::vector<QRect> cells;
  };
  const Case cases[] = {
      {SimulationLayoutType::simulation8,
       {QRect(16, 16, 391, 444), QRect(419, 16, 391, 444), QRect(822, 16, 391, 444), QRect(1225, 16, 391, 444),
        QRect(16, 472, 391, 444), QRect(419, 472, 391, 444), QRect(822, 472, 391, 444), QRect(1225, 472, 391, 444)}},
      {SimulationLayoutType::simulation4,
       {QRect(16, 16, 794, 444), QRect(822, 16, 794, 444), QRect(16, 472, 794, 444), QRect(822, 472, 794, 444)}},
      {SimulationLayoutType::simulation2, {QRect(16, 16, 794, 900), QRect(822, 16, 794, 900)}},
      {SimulationLayoutType::simulation1, {QRect(16, 16, 1600, 900)}},
  };
  for (const Case& c : cases) EXPECT_EQ(GridGeometry::cellRects(c.layout, size), c.cells) << kv::iconName(c.layout);

  const QRect cell(16, 16, 794, 444);
  EXPECT_EQ(GridGeometry::slotRect(SimulationLayoutType::simulation8, cell), cell);
  // 444 high leaves 789 x 444 (16:9), centred across.
  EXPECT_EQ(GridGeometry::slotRect(SimulationLayoutType::simulation4, cell), QRect(18, 16, 789, 444));
  // A tall cell: the width decides, centred down.
  EXPECT_EQ(GridGeometry::slotRect(SimulationLayoutType::simulation2, QRect(16, 16, 794, 900)),
            QRect(16, 243, 794, 446));
  EXPECT_EQ(GridGeometry::fitted16By9(QRect(0, 0, 1600, 900)), QRect(0, 0, 1600, 900));
}

}  // namespace
