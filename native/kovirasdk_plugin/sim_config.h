#pragma once

// Camera descriptions of the simulated SDK: property tables, formats, the default camera set
// and the JSON form of a camera set.

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvsim_control.h"

namespace kv::sim {

using json = nlohmann::ordered_json;

// Statuses of the simulated SDK.
enum Status : int {
  kOk = 0,
  kFailed = -1,
  kBusy = -2,
  kNoDevice = -3,
  kInvalidArgument = -4,
  kNotSupported = -5,
  kInvalidHandle = -6,
};

constexpr int kUvcCount = 17;
constexpr int kIspCount = 29;
extern const std::array<const char*, kUvcCount> kUvcNames;
extern const std::array<const char*, kIspCount> kIspNames;
// Property id by name or by decimal id text; -1 when unknown.
int uvcIdOf(std::string_view name);
int ispIdOf(std::string_view name);

namespace uvc {
enum : int {
  brightness,
  contrast,
  hue,
  saturation,
  sharpness,
  gamma,
  colorEnable,
  whiteBalance,
  backlightCompensation,
  gain,
  pan,
  tilt,
  roll,
  zoom,
  exposure,
  iris,
  focus,
};
}  // namespace uvc

namespace isp {
enum : int {
  brightness,
  contrast,
  saturation,
  whiteBalanceMode,
  whiteBalanceTemperature,
  exposureMode,
  exposureTime,
  exposureMinTime,
  exposureMaxTime,
  exposureGain,
  gamma,
  sharpness,
  backlightCompensation,
  specialEffectMode,
  denoise,
  flipMode,
  pan,
  tilt,
  zoom,
  flickMode,
  jpegQuality,
  triggerMode,
  ehdrMode,
  ehdrExposureMinNumber,
  ehdrExposureMaxNumber,
  ehdrRatioMin,
  ehdrRatioMax,
  ehdrAtmWeight,
  ehdrAtmMax,
};
}  // namespace isp

enum ImageFormat : int { kFormatNone = 0, kYuy2 = 1, kUyvy = 2, kNv12 = 3, kMjpg = 4 };

struct PropertySpec {
  bool supported = false;
  int min = 0;
  int max = 0;
  int step = 1;
  int def = 0;
  bool autoCapable = false;  // UVC: the flag 1 switches the control to automatic
  bool defaultAuto = false;
  bool enumerated = false;  // ISP: a mode; values outside the range are refused, not clamped
};

struct PropertyState {
  int value = 0;
  bool autoMode = false;
};
using UvcStates = std::array<PropertyState, kUvcCount>;
using IspStates = std::array<PropertyState, kIspCount>;

struct FormatEntry {
  int mediatypeIdx = 0;
  int width = 0;
  int height = 0;
  int framerate = 0;
  int format = 0;
};

// Byte count of one raw frame; 0 for MJPG and unknown formats.
size_t rawFrameSize(int format, int width, int height);
const char* formatName(int format);

struct CameraConfig {
  std::string name;
  std::string path;
  std::string interfaceType = "USB";  // "USB", "MIPI_CSI2" or "ETHERNET"
  bool maker = false;
  bool hasIsp = false;
  int usbSpeed = 2;
  std::string hardwareId;
  int headerVersion = 0;
  json header = json::object();
  std::string ravnVersion;
  std::string sensorVersion;
  std::string usbVersion;
  int ospFlag = 0;
  std::string profile;
  std::vector<FormatEntry> formats;
  std::array<PropertySpec, kUvcCount> uvc{};
  std::array<PropertySpec, kIspCount> isp{};
  bool plugged = true;

  bool isMipi() const { return interfaceType == "MIPI_CSI2"; }
  bool isUsb() const { return interfaceType == "USB"; }
  // The maker's eHDR sensors: 0821 and 0822.
  bool ehdrCapable() const { return name.find("0821") != std::string::npos || name.find("0822") != std::string::npos; }
};

std::vector<CameraConfig> defaultCameraSet();
// Property states at their defaults.
UvcStates defaultUvcStates(const CameraConfig& config);
IspStates defaultIspStates(const CameraConfig& config);
// A profile object (the on-sensor profile format) from a camera's current settings, as compact text.
std::string makeProfileText(const CameraConfig& config, const UvcStates& uvc, const IspStates& isp,
                            const FormatEntry& format, int maxFps, const std::string& profileName);
// ISP property id of a key of "ISPProfiles" and UVC mapping of a key of "UVCProfiles"; -1 when unknown.
int ispIdOfProfileKey(std::string_view key);
// For "UVCProfiles": the UVC id and whether the key carries the control's mode rather than its value.
int uvcIdOfProfileKey(std::string_view key, bool* isMode);
// The most characters a camera's text may hold, and its stored profile.
inline constexpr size_t kMaxCameraTextChars = KVSIM_MAX_CAMERA_TEXT_CHARS;
inline constexpr size_t kMaxCameraProfileChars = KVSIM_MAX_CAMERA_PROFILE_CHARS;

// A camera set from its JSON form; nullopt (and a reason) when it is not valid.
std::optional<std::vector<CameraConfig>> parseCameraSet(const json& set, std::string* error);

}  // namespace kv::sim
