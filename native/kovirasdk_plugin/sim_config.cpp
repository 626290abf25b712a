#include "sim_config.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>

namespace kv::sim {

const std::array<const char*, kUvcCount> kUvcNames = {"brightness",  "contrast",     "hue",
                                                      "saturation",  "sharpness",    "gamma",
                                                      "colorEnable", "whiteBalance", "backlightCompensation",
                                                      "gain",        "pan",          "tilt",
                                                      "roll",        "zoom",         "exposure",
                                                      "iris",        "focus"};

const std::array<const char*, kIspCount> kIspNames = {"brightness",
                                                      "contrast",
                                                      "saturation",
                                                      "whiteBalanceMode",
                                                      "whiteBalanceTemperature",
                                                      "exposureMode",
                                                      "exposureTime",
                                                      "exposureMinTime",
                                                      "exposureMaxTime",
                                                      "exposureGain",
                                                      "gamma",
                                                      "sharpness",
                                                      "backlightCompensation",
                                                      "specialEffectMode",
                                                      "denoise",
                                                      "flipMode",
                                                      "pan",
                                                      "tilt",
                                                      "zoom",
                                                      "flickMode",
                                                      "jpegQuality",
                                                      "triggerMode",
                                                      "ehdrMode",
                                                      "ehdrExposureMinNumber",
                                                      "ehdrExposureMaxNumber",
                                                      "ehdrRatioMin",
                                                      "ehdrRatioMax",
                                                      "ehdrAtmWeight",
                                                      "ehdrAtmMax"};

namespace {

template <size_t N>
int idOf(const std::array<const char*, N>& names, std::string_view name) {
  for (size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  if (!name.empty() && name.size() < 4 && name.find_first_not_of("0123456789") == std::string_view::npos) {
    int id = std::stoi(std::string(name));
    if (id < static_cast<int>(N)) return id;
  }
  return -1;
}

PropertySpec range(int min, int max, int def, int step = 1) { return {true, min, max, step, def, false, false, false}; }
PropertySpec autoRange(int min, int max, int def, int step = 1) {
  return {true, min, max, step, def, true, true, false};
}
PropertySpec modes(int min, int max, int def) { return {true, min, max, 1, def, false, false, true}; }

std::array<PropertySpec, kIspCount> makerIsp(bool ehdr, bool mipi) {
  std::array<PropertySpec, kIspCount> s{};
  const int exposureMax = mipi ? 66666 : 100000;
  s[isp::brightness] = range(0, 100, 50);
  s[isp::contrast] = range(0, 100, 50);
  s[isp::saturation] = range(0, 100, 50);
  s[isp::whiteBalanceMode] = modes(0, 1, 1);
  s[isp::whiteBalanceTemperature] = range(2300, 7500, 5000, 100);
  s[isp::exposureMode] = modes(0, 2, 1);
  s[isp::exposureTime] = range(10, exposureMax, 10000);
  s[isp::exposureMinTime] = range(10, exposureMax, 10);
  s[isp::exposureMaxTime] = range(10, exposureMax, 33333);
  s[isp::exposureGain] = range(1, mipi ? 64 : 128, 8);
  s[isp::gamma] = range(100, 300, 220);
  s[isp::sharpness] = range(0, 100, 50);
  s[isp::backlightCompensation] = range(0, 10, 0);
  s[isp::specialEffectMode] = modes(0, 4, 0);
  s[isp::denoise] = range(0, 100, 30);
  s[isp::flipMode] = modes(0, 3, 0);
  s[isp::pan] = range(-100, 100, 0);
  s[isp::tilt] = range(-100, 100, 0);
  s[isp::zoom] = range(100, 800, 100, 10);
  s[isp::flickMode] = modes(0, 3, 3);
  s[isp::jpegQuality] = range(10, 100, 85);
  s[isp::triggerMode] = modes(0, 1, 0);
  if (ehdr) {
    s[isp::ehdrMode] = modes(0, 1, 1);
    s[isp::ehdrExposureMinNumber] = range(1, 4, 1);
    s[isp::ehdrExposureMaxNumber] = range(1, 4, 3);
    s[isp::ehdrRatioMin] = range(1, 128, 8);
    s[isp::ehdrRatioMax] = range(1, 128, 64);
    s[isp::ehdrAtmWeight] = range(0, 255, 16);
    s[isp::ehdrAtmMax] = range(0, 255, 255);
  }
  return s;
}

std::array<PropertySpec, kUvcCount> makerUsbUvc() {
  std::array<PropertySpec, kUvcCount> s{};
  s[uvc::brightness] = range(-64, 64, 0);
  s[uvc::contrast] = range(0, 64, 32);
  s[uvc::hue] = range(-40, 40, 0);
  s[uvc::saturation] = range(0, 128, 64);
  s[uvc::sharpness] = range(0, 6, 3);
  s[uvc::gamma] = range(72, 500, 100);
  s[uvc::colorEnable] = range(0, 1, 1);
  s[uvc::whiteBalance] = autoRange(2800, 6500, 4600);
  s[uvc::backlightCompensation] = range(0, 2, 1);
  s[uvc::gain] = range(0, 100, 0);
  s[uvc::pan] = range(-36000, 36000, 0, 3600);
  s[uvc::tilt] = range(-36000, 36000, 0, 3600);
  s[uvc::zoom] = range(100, 400, 100);
  s[uvc::exposure] = autoRange(1, 5000, 156);
  return s;
}

std::array<PropertySpec, kUvcCount> mipiUvc() {
  std::array<PropertySpec, kUvcCount> s{};
  s[uvc::brightness] = range(-15, 15, 0);
  s[uvc::contrast] = range(0, 30, 10);
  s[uvc::saturation] = range(0, 60, 16);
  s[uvc::sharpness] = range(0, 127, 16);
  s[uvc::gamma] = range(40, 500, 220);
  s[uvc::whiteBalance] = autoRange(1000, 10000, 4500, 50);
  s[uvc::gain] = range(0, 480, 0);
  s[uvc::exposure] = autoRange(1, 3333, 333);
  return s;
}

std::array<PropertySpec, kUvcCount> plainUvc() {
  std::array<PropertySpec, kUvcCount> s{};
  s[uvc::brightness] = range(0, 255, 128);
  s[uvc::contrast] = range(0, 95, 32);
  s[uvc::hue] = range(-2000, 2000, 0, 100);
  s[uvc::saturation] = range(0, 100, 56);
  s[uvc::sharpness] = range(0, 7, 2);
  s[uvc::gamma] = range(100, 300, 100);
  s[uvc::colorEnable] = range(0, 1, 1);
  s[uvc::whiteBalance] = autoRange(2800, 6500, 4600, 10);
  s[uvc::backlightCompensation] = range(0, 3, 1);
  s[uvc::gain] = range(0, 100, 32);
  s[uvc::zoom] = range(0, 10, 0);
  s[uvc::exposure] = autoRange(3, 2047, 166);
  s[uvc::focus] = autoRange(0, 1023, 68);
  return s;
}

std::vector<FormatEntry> formatsOf(const std::vector<int>& codes, const std::vector<std::array<int, 3>>& sizes) {
  std::vector<FormatEntry> list;
  for (int code : codes) {
    for (const auto& [w, h, fps] : sizes) {
      list.push_back({static_cast<int>(list.size()), w, h, fps, code});
    }
  }
  return list;
}

const std::vector<std::array<int, 3>> kStandardSizes = {{1920, 1080, 30}, {1280, 720, 60}, {640, 480, 60}};

bool isInt(const json& j) { return j.is_number_integer() || j.is_number_unsigned(); }

bool readInt(const json& object, const char* key, int* out, int min, int max, std::string* error,
             const std::string& where) {
  if (!object.contains(key)) return true;
  const json& v = object[key];
  if (!isInt(v) || v.get<int64_t>() < min || v.get<int64_t>() > max) {
    *error = where + ": \"" + key + "\" must be an integer from " + std::to_string(min) + " to " + std::to_string(max);
    return false;
  }
  *out = v.get<int>();
  return true;
}

// Characters of a UTF-8 text (the JSON parser has checked its encoding).
size_t characterCount(const std::string& text) {
  size_t count = 0;
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

bool fitsCharacters(const std::string& text, size_t maxChars) {
  return text.size() <= maxChars || characterCount(text) <= maxChars;
}

std::string tooLongText(size_t maxChars) { return " is longer than " + std::to_string(maxChars) + " characters"; }

bool readText(const json& object, const char* key, std::string* out, std::string* error, const std::string& where,
              size_t maxChars = kMaxCameraTextChars) {
  if (!object.contains(key)) return true;
  if (!object[key].is_string()) {
    *error = where + ": \"" + key + "\" must be a text";
    return false;
  }
  const std::string& text = object[key].get_ref<const std::string&>();
  if (!fitsCharacters(text, maxChars)) {
    *error = where + ": \"" + key + "\"" + tooLongText(maxChars);
    return false;
  }
  *out = text;
  return true;
}

// Every key and text inside `value`, at any depth, within the bound of a camera's texts.
bool checkTexts(const json& value, std::string* error, const std::string& where) {
  if (value.is_string() && !fitsCharacters(value.get_ref<const std::string&>(), kMaxCameraTextChars)) {
    *error = where + tooLongText(kMaxCameraTextChars);
    return false;
  }
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if (!fitsCharacters(key, kMaxCameraTextChars)) {
        *error = where + ": a key" + tooLongText(kMaxCameraTextChars);
        return false;
      }
      if (!checkTexts(item, error, where + "." + key)) return false;
    }
  }
  if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i) {
      if (!checkTexts(value[i], error, where + "[" + std::to_string(i) + "]")) return false;
    }
  }
  return true;
}

bool readBool(const json& object, const char* key, bool* out, std::string* error, const std::string& where) {
  if (!object.contains(key)) return true;
  if (!object[key].is_boolean()) {
    *error = where + ": \"" + key + "\" must be true or false";
    return false;
  }
  *out = object[key].get<bool>();
  return true;
}

bool readLimits(const json& object, PropertySpec* limits, std::string* error, const std::string& where) {
  if (!object.is_object()) {
    *error = where + " must be an object";
    return false;
  }
  const int big = 1 << 30;
  bool ok = readBool(object, "supported", &limits->supported, error, where) &&
            readInt(object, "min", &limits->min, -big, big, error, where) &&
            readInt(object, "max", &limits->max, -big, big, error, where) &&
            readInt(object, "step", &limits->step, 1, big, error, where) &&
            readInt(object, "default", &limits->def, -big, big, error, where) &&
            readBool(object, "autoCapable", &limits->autoCapable, error, where) &&
            readBool(object, "auto", &limits->defaultAuto, error, where) &&
            readBool(object, "enumerated", &limits->enumerated, error, where);
  if (!ok) return false;
  if (limits->supported && (limits->min > limits->max || limits->def < limits->min || limits->def > limits->max)) {
    *error = where + ": needs min <= default <= max";
    return false;
  }
  if (!limits->autoCapable) limits->defaultAuto = false;
  return true;
}

int formatCode(const json& v) {
  if (isInt(v)) {
    int code = v.get<int>();
    return code >= kYuy2 && code <= kMjpg ? code : -1;
  }
  if (v.is_string()) {
    for (int code = kYuy2; code <= kMjpg; ++code) {
      if (v.get<std::string>() == formatName(code)) return code;
    }
    if (v.get<std::string>() == "MJPEG") return kMjpg;
  }
  return -1;
}

template <size_t N>
bool readSpecs(const json& object, std::array<PropertySpec, N>* specs, bool replace, int (*idOfName)(std::string_view),
               std::string* error, const std::string& where) {
  if (!object.is_object()) {
    *error = where + " must be an object";
    return false;
  }
  if (replace) *specs = {};
  for (const auto& [name, value] : object.items()) {
    if (!fitsCharacters(name, kMaxCameraTextChars)) {
      *error = where + ": a property name" + tooLongText(kMaxCameraTextChars);
      return false;
    }
    int id = idOfName(name);
    if (id < 0) {
      *error = where + ": unknown property \"" + name + "\"";
      return false;
    }
    PropertySpec& limits = (*specs)[static_cast<size_t>(id)];
    if (replace || !limits.supported) limits = PropertySpec{true, 0, 100, 1, 0, false, false, false};
    if (!readLimits(value, &limits, error, where + "." + name)) return false;
  }
  return true;
}

CameraConfig makerUsbCamera() {
  CameraConfig c;
  c.name = "Kovira KV-0821-C12-M";
  c.path = "/dev/video0";
  c.interfaceType = "USB";
  c.maker = true;
  c.hasIsp = true;
  c.usbSpeed = 3;
  c.hardwareId = "vid_3407&pid_0821";
  c.headerVersion = 3;
  c.header = {{"headerVersion", 3},
              {"productName", "KV0821"},
              {"sensorType", 0x3143},
              {"sensorFuseId", "3f9a01c2d4e5b6a7c8d9"},
              {"moduleRevision", "B2"},
              {"lensType", "M12-120"},
              {"serialNumber", "KV0821-000123"}};
  c.usbVersion = "24.03.11";
  c.sensorVersion = "1.6.2";
  c.ospFlag = 2;
  c.formats = formatsOf({kMjpg, kYuy2, kUyvy, kNv12}, kStandardSizes);
  c.uvc = makerUsbUvc();
  c.isp = makerIsp(c.ehdrCapable(), false);
  return c;
}

CameraConfig makerMipiCamera() {
  CameraConfig c;
  c.name = "Kovira KV-0234-C2-M";
  c.path = "/dev/video2";
  c.interfaceType = "MIPI_CSI2";
  c.maker = true;
  c.hasIsp = true;
  c.usbSpeed = 5;
  c.headerVersion = 2;
  c.header = {
      {"headerVersion", 2}, {"productName", "KV0234"}, {"sensorType", 0x3243}, {"sensorFuseId", "77ab34cd90ef12aa"}};
  c.ravnVersion = "3.2.0";
  c.sensorVersion = "2.1.0";
  c.formats = formatsOf({kYuy2, kUyvy, kNv12, kMjpg}, kStandardSizes);
  c.uvc = mipiUvc();
  c.isp = makerIsp(c.ehdrCapable(), true);
  return c;
}

CameraConfig plainUvcCamera() {
  CameraConfig c;
  c.name = "HD USB Camera";
  c.path = "/dev/video4";
  c.interfaceType = "USB";
  c.usbSpeed = 2;
  c.hardwareId = "vid_1bcf&pid_2c99";
  c.formats = formatsOf({kMjpg}, {{1920, 1080, 30}, {1280, 720, 30}, {640, 480, 30}});
  for (const auto& entry : formatsOf({kYuy2}, {{640, 480, 30}, {1280, 720, 10}, {1920, 1080, 5}})) {
    c.formats.push_back({static_cast<int>(c.formats.size()), entry.width, entry.height, entry.framerate, entry.format});
  }
  c.formats.push_back({static_cast<int>(c.formats.size()), 640, 480, 30, kUyvy});
  c.formats.push_back({static_cast<int>(c.formats.size()), 640, 480, 30, kNv12});
  c.uvc = plainUvc();
  return c;
}

std::string localIsoNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return text;
}

struct ProfileKey {
  const char* key;
  int id;
};

const ProfileKey kIspProfileKeys[] = {{"BacklightCompensation", isp::backlightCompensation},
                                      {"Brightness", isp::brightness},
                                      {"Contrast", isp::contrast},
                                      {"Denoise", isp::denoise},
                                      {"ExposureGain", isp::exposureGain},
                                      {"ExposureMaxTime", isp::exposureMaxTime},
                                      {"ExposureMinTime", isp::exposureMinTime},
                                      {"ExposureMode", isp::exposureMode},
                                      {"ExposureTime", isp::exposureTime},
                                      {"FlickMode", isp::flickMode},
                                      {"FlipMode", isp::flipMode},
                                      {"Gamma", isp::gamma},
                                      {"JpegQual", isp::jpegQuality},
                                      {"Pan", isp::pan},
                                      {"Saturation", isp::saturation},
                                      {"Sharpness", isp::sharpness},
                                      {"SpecialEffectMode", isp::specialEffectMode},
                                      {"Tilt", isp::tilt},
                                      {"WhiteBalanceMode", isp::whiteBalanceMode},
                                      {"WhiteBalanceTemperature", isp::whiteBalanceTemperature},
                                      {"Zoom", isp::zoom},
                                      {"eHDRMode", isp::ehdrMode},
                                      {"eHDRExposureMinNumber", isp::ehdrExposureMinNumber},
                                      {"eHDRExposureMaxNumber", isp::ehdrExposureMaxNumber},
                                      {"eHDRRatioMin", isp::ehdrRatioMin},
                                      {"eHDRRatioMax", isp::ehdrRatioMax}};

struct UvcProfileKey {
  const char* key;
  int id;
  bool isMode;
};

const UvcProfileKey kUvcProfileKeys[] = {{"BacklightCompensation", uvc::backlightCompensation, false},
                                         {"Brightness", uvc::brightness, false},
                                         {"Contrast", uvc::contrast, false},
                                         {"ExposureGain", uvc::gain, false},
                                         {"ExposureMode", uvc::exposure, true},
                                         {"ExposureTime", uvc::exposure, false},
                                         {"Gamma", uvc::gamma, false},
                                         {"Pan", uvc::pan, false},
                                         {"Saturation", uvc::saturation, false},
                                         {"Sharpness", uvc::sharpness, false},
                                         {"Tilt", uvc::tilt, false},
                                         {"WhiteBalanceMode", uvc::whiteBalance, true},
                                         {"WhiteBalanceTemperature", uvc::whiteBalance, false},
                                         {"Zoom", uvc::zoom, false}};

}  // namespace

int uvcIdOf(std::string_view name) { return idOf(kUvcNames, name); }
int ispIdOf(std::string_view name) { return idOf(kIspNames, name); }

size_t rawFrameSize(int format, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  switch (format) {
    case kYuy2:
    case kUyvy:
      return pixels * 2;
    case kNv12:
      return pixels * 3 / 2;
    default:
      return 0;
  }
}

const char* formatName(int format) {
  switch (format) {
    case kYuy2:
      return "YUY2";
    case kUyvy:
      return "UYVY";
    case kNv12:
      return "NV12";
    case kMjpg:
      return "MJPG";
    default:
      return "NONE";
  }
}

std::vector<CameraConfig> defaultCameraSet() { return {makerUsbCamera(), makerMipiCamera(), plainUvcCamera()}; }

UvcStates defaultUvcStates(const CameraConfig& config) {
  UvcStates states{};
  for (size_t i = 0; i < states.size(); ++i) states[i] = {config.uvc[i].def, config.uvc[i].defaultAuto};
  return states;
}

IspStates defaultIspStates(const CameraConfig& config) {
  IspStates states{};
  for (size_t i = 0; i < states.size(); ++i) states[i] = {config.isp[i].def, false};
  return states;
}

std::string makeProfileText(const CameraConfig& config, const UvcStates& uvcStates, const IspStates& ispStates,
                            const FormatEntry& format, int maxFps, const std::string& profileName) {
  json profile;
  profile["CameraProfile"] = {{"Framerate", format.framerate},
                              {"Height", format.height},
                              {"PixelFormat", formatName(format.format)},
                              {"Width", format.width}};
  profile["ControlMode"] = config.hasIsp ? "ISP" : "UVC";
  profile["GenerateDate"] = localIsoNow();
  profile["ProductName"] = config.name;
  profile["ProfileName"] = profileName;
  profile["ProfileVersion"] = "2";
  profile["UID"] = "";
  if (config.hasIsp) {
    json values = json::object();
    for (const auto& entry : kIspProfileKeys) {
      bool present = config.isp[static_cast<size_t>(entry.id)].supported;
      values[entry.key] = present ? ispStates[static_cast<size_t>(entry.id)].value : 0;
    }
    values["MaxFPS"] = maxFps;
    profile["ISPProfiles"] = values;
  }
  json values = json::object();
  for (const auto& entry : kUvcProfileKeys) {
    const auto& state = uvcStates[static_cast<size_t>(entry.id)];
    bool present = config.uvc[static_cast<size_t>(entry.id)].supported;
    values[entry.key] = !present ? 0 : entry.isMode ? (state.autoMode ? 1 : 0) : state.value;
  }
  profile["UVCProfiles"] = values;
  return profile.dump();
}

int ispIdOfProfileKey(std::string_view key) {
  for (const auto& entry : kIspProfileKeys) {
    if (key == entry.key) return entry.id;
  }
  return -1;
}

int uvcIdOfProfileKey(std::string_view key, bool* isMode) {
  for (const auto& entry : kUvcProfileKeys) {
    if (key == entry.key) {
      *isMode = entry.isMode;
      return entry.id;
    }
  }
  return -1;
}

std::optional<std::vector<CameraConfig>> parseCameraSet(const json& set, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  if (!set.is_object() || !set.contains("cameras") || !set["cameras"].is_array()) {
    *error = "a camera set is an object with a \"cameras\" array";
    return std::nullopt;
  }
  std::vector<CameraConfig> cameras;
  std::set<std::string> paths;
  int index = 0;
  for (const json& item : set["cameras"]) {
    const std::string where = "cameras[" + std::to_string(index) + "]";
    if (!item.is_object() || !item.contains("name") || !item["name"].is_string() ||
        item["name"].get_ref<const std::string&>().empty()) {
      *error = where + " needs a non-empty \"name\"";
      return std::nullopt;
    }
    CameraConfig c;
    if (!readText(item, "name", &c.name, error, where)) return std::nullopt;
    c.path = "/dev/video" + std::to_string(index * 2);
    if (!readText(item, "path", &c.path, error, where) || !readText(item, "interface", &c.interfaceType, error, where))
      return std::nullopt;
    if (c.path.rfind("/dev/", 0) != 0 || c.path.size() <= 5 || c.path.find_first_of("()") != std::string::npos) {
      *error = where + ": \"path\" must be a device path such as /dev/video0";
      return std::nullopt;
    }
    if (!paths.insert(c.path).second) {
      *error = where + ": the path " + c.path + " is used twice";
      return std::nullopt;
    }
    if (c.interfaceType != "USB" && c.interfaceType != "MIPI_CSI2" && c.interfaceType != "ETHERNET") {
      *error = where + ": \"interface\" must be USB, MIPI_CSI2 or ETHERNET";
      return std::nullopt;
    }
    if (!readBool(item, "maker", &c.maker, error, where)) return std::nullopt;
    c.hasIsp = c.maker;
    c.usbSpeed = c.maker ? 3 : 2;
    c.headerVersion = c.maker ? (c.isMipi() ? 2 : 3) : 0;
    c.ospFlag = 0;
    if (!readBool(item, "isp", &c.hasIsp, error, where) ||
        !readInt(item, "usbSpeed", &c.usbSpeed, 0, 5, error, where) ||
        !readText(item, "hardwareId", &c.hardwareId, error, where) ||
        !readInt(item, "headerVersion", &c.headerVersion, 0, 255, error, where) ||
        !readInt(item, "ospProfileFlag", &c.ospFlag, 0, 2, error, where) ||
        !readText(item, "profile", &c.profile, error, where, kMaxCameraProfileChars) ||
        !readBool(item, "plugged", &c.plugged, error, where))
      return std::nullopt;
    if (c.maker) {
      if (c.isMipi()) {
        c.ravnVersion = "3.2.0";
      } else {
        c.usbVersion = "24.03.11";
      }
      c.sensorVersion = "1.6.2";
      c.header = {{"headerVersion", c.headerVersion},
                  {"productName", "SIM" + std::to_string(index)},
                  {"sensorType", 0x3143},
                  {"sensorFuseId", "00ff00ff00ff00" + std::to_string(10 + index)}};
    }
    if (item.contains("header")) {
      if (!item["header"].is_object()) {
        *error = where + ": \"header\" must be an object";
        return std::nullopt;
      }
      if (!checkTexts(item["header"], error, where + ".header")) return std::nullopt;
      c.header = item["header"];
    }
    if (item.contains("firmware")) {
      const json& fw = item["firmware"];
      if (!fw.is_object() || !readText(fw, "ravn", &c.ravnVersion, error, where + ".firmware") ||
          !readText(fw, "sensor", &c.sensorVersion, error, where + ".firmware") ||
          !readText(fw, "usb", &c.usbVersion, error, where + ".firmware")) {
        if (error->empty()) *error = where + ": \"firmware\" must be an object";
        return std::nullopt;
      }
    }
    if (item.contains("formats")) {
      if (!item["formats"].is_array() || item["formats"].empty()) {
        *error = where + ": \"formats\" must be a non-empty array";
        return std::nullopt;
      }
      for (const json& f : item["formats"]) {
        const std::string fwhere = where + ".formats[" + std::to_string(c.formats.size()) + "]";
        FormatEntry entry;
        entry.mediatypeIdx = static_cast<int>(c.formats.size());
        entry.format = f.is_object() && f.contains("format") ? formatCode(f["format"]) : -1;
        if (entry.format < 0) {
          *error = fwhere + ": \"format\" must be 1 to 4 or YUY2, UYVY, NV12, MJPG";
          return std::nullopt;
        }
        if (!readInt(f, "width", &entry.width, 2, 8192, error, fwhere) ||
            !readInt(f, "height", &entry.height, 2, 8192, error, fwhere) ||
            !readInt(f, "framerate", &entry.framerate, 1, 240, error, fwhere) ||
            !readInt(f, "mediatypeIdx", &entry.mediatypeIdx, 0, 1 << 20, error, fwhere))
          return std::nullopt;
        if (!f.contains("width") || !f.contains("height") || entry.width % 2 || entry.height % 2) {
          *error = fwhere + ": needs an even \"width\" and \"height\"";
          return std::nullopt;
        }
        if (!f.contains("framerate")) entry.framerate = 30;
        c.formats.push_back(entry);
      }
    } else {
      c.formats = formatsOf({kMjpg, kYuy2, kUyvy, kNv12}, kStandardSizes);
    }
    c.uvc = c.isMipi() ? mipiUvc() : c.maker ? makerUsbUvc() : plainUvc();
    c.isp = c.hasIsp ? makerIsp(c.ehdrCapable(), c.isMipi()) : std::array<PropertySpec, kIspCount>{};
    if (item.contains("uvc") && !readSpecs(item["uvc"], &c.uvc, true, &uvcIdOf, error, where + ".uvc"))
      return std::nullopt;
    if (item.contains("uvcOverrides") &&
        !readSpecs(item["uvcOverrides"], &c.uvc, false, &uvcIdOf, error, where + ".uvcOverrides"))
      return std::nullopt;
    if (item.contains("ispOverrides")) {
      if (!c.hasIsp) {
        *error = where + ": \"ispOverrides\" needs a camera with \"isp\": true";
        return std::nullopt;
      }
      if (!readSpecs(item["ispOverrides"], &c.isp, false, &ispIdOf, error, where + ".ispOverrides"))
        return std::nullopt;
    }
    cameras.push_back(std::move(c));
    ++index;
  }
  return cameras;
}

}  // namespace kv::sim
