/*
 * Picks a camera's start format in passes of falling strictness and takes discovery entries apart
 * with two regular expressions. Selection first asks a replaceable reader, shared by the whole
 * process, for a preferred format; when that gives nothing, finds no match or throws a
 * std::exception, further passes over the same list decide. Availability, lookup and disconnection
 * all rest on the extracted device path, so a camera whose name changes but whose path stays
 * counts as the same one. Returned indexes refer to the caller's vector and hold only while it is
 * unchanged.
 */
#include "core/utils/camera_utils.h"

#include <array>
#include <exception>
#include "core/utils/std_regex.h"

#include "core/platform/service_locator.h"
#include "core/services/options_preferences_service.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {

constexpr const char* kTag = "CameraUtils";

struct Resolution {
  int width;
  int height;
  std::string toString() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// In order of preference.
constexpr std::array<Resolution, 5> kPreferredResolutions{
    {{1920, 1080}, {1280, 720}, {640, 480}, {1280, 960}, {1600, 1200}}};

// Each selection pass skips a format outside this set, so such a format can only be chosen through
// the default index 0.
bool isValidStreamFormat(const CameraFormatEntity& format) {
  for (PreferredStreamFormat::Value value : PreferredStreamFormat::values()) {
    if (PreferredStreamFormat(value).imageFormat() == format.format()) return true;
  }
  return false;
}

std::string trim(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  const size_t begin = text.find_first_not_of(blanks);
  // Blank text has no first non-blank character, and substr would throw for a start of npos.
  if (begin == std::string::npos) return {};
  const size_t end = text.find_last_not_of(blanks);
  return text.substr(begin, end - begin + 1);
}

std::optional<PreferredStreamFormat> readFromOptionsService() {
  auto service = sl.get<OptionsPreferencesService>();
  // A missing service and one not yet initialised both count as "no preference", so selection goes
  // on by resolution.
  if (!service || !service->isInitialized()) return std::nullopt;
  return service->preferredStreamFormat();
}

// Holds the current reader. The function-local static is built on first use, independent of the
// initialisation order between source files, and the returned reference lets the setter replace
// it.
CameraUtils::PreferredStreamFormatReader& reader() {
  static CameraUtils::PreferredStreamFormatReader instance = readFromOptionsService;
  return instance;
}

// The first valid format of `wanted`, at a preferred resolution, else at any.
std::optional<int> findPreferredFormat(const std::vector<CameraFormatEntity>& formats, KyImageFormat wanted) {
  // Resolutions form the outer loop so that their order outranks the list's: with 1280x720 at
  // index 0 and 1920x1080 at index 1, both in the wanted format, the result is 1. At equal
  // resolution the lowest index wins.
  for (const Resolution& resolution : kPreferredResolutions) {
    for (size_t i = 0; i < formats.size(); ++i) {
      const auto& f = formats[i];
      if (isValidStreamFormat(f) && f.format() == wanted && f.width() == resolution.width &&
          f.height() == resolution.height) {
        return static_cast<int>(i);
      }
    }
  }
  for (size_t i = 0; i < formats.size(); ++i) {
    if (isValidStreamFormat(formats[i]) && formats[i].format() == wanted) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace

void CameraUtils::setPreferredStreamFormatReader(PreferredStreamFormatReader newReader) {
  // An empty function is swapped for the default here, so the stored reader can be called without
  // a check.
  reader() = newReader ? std::move(newReader) : PreferredStreamFormatReader(readFromOptionsService);
}

int CameraUtils::selectOptimalFormatIndex(const std::vector<CameraFormatEntity>& formats) {
  // The code below indexes the list even when no format qualifies, so it needs at least one
  // element.
  if (formats.empty()) {
    devLogInfo("Empty format list provided", kTag);
    return 0;
  }

  std::optional<int> preferred;
  try {
    // The first call fetches the reader, the second runs it. A preferred format that the camera
    // does not offer leaves `preferred` empty, just like no preference at all.
    if (auto format = reader()()) preferred = findPreferredFormat(formats, format->imageFormat());
  } catch (const std::exception& error) {
    devLogInfo(std::string("Options service not available, using fallback format selection: ") + error.what(), kTag);
    preferred.reset();
  }
  if (preferred) {
    const auto& f = formats[static_cast<size_t>(*preferred)];
    devLogInfo("Selected format index " + std::to_string(*preferred) + ": " + std::to_string(f.width()) + " x " +
                   std::to_string(f.height()) + " with preferred stream format",
               kTag);
    return *preferred;
  }

  for (const Resolution& resolution : kPreferredResolutions) {
    for (size_t i = 0; i < formats.size(); ++i) {
      const auto& f = formats[i];
      if (isValidStreamFormat(f) && f.width() == resolution.width && f.height() == resolution.height) {
        devLogInfo("Selected format index " + std::to_string(i) + ": " + std::to_string(f.width()) + " x " +
                       std::to_string(f.height()) + " for better streaming performance",
                   kTag);
        return static_cast<int>(i);
      }
    }
  }

  // Index 0 stays the answer when no format is supported; the area of -1 marks that none has been
  // seen yet.
  int smallest = 0;
  long long smallestArea = -1;
  for (size_t i = 0; i < formats.size(); ++i) {
    const auto& f = formats[i];
    if (!isValidStreamFormat(f)) continue;
    // Widened before multiplying so that large dimensions cannot overflow an int. 640x360 gives
    // 230400 and 320x240 gives 76800, so the latter wins; equal areas keep the earlier index.
    const long long area = static_cast<long long>(f.width()) * f.height();
    if (smallestArea < 0 || area < smallestArea) {
      smallestArea = area;
      smallest = static_cast<int>(i);
    }
  }
  devLogInfo("No preferred resolution found, selected smallest available: " +
                 formats[static_cast<size_t>(smallest)].resolutionString() + " (index " + std::to_string(smallest) +
                 ")",
             kTag);
  return smallest;
}

std::optional<std::string> CameraUtils::extractDevicePath(const std::string& entry) {
  if (entry.empty()) return std::nullopt;
  // The group cannot run across a closing parenthesis and must end the entry, so "Cam (HD)
  // (/dev/video0)" yields "/dev/video0" and not "HD". Being static, the expression is compiled
  // once.
  static const std::regex finalGroup(R"(\(([^)]+)\)$)");
  std::smatch match;
  if (!std::regex_search(entry, match, finalGroup)) return std::nullopt;
  std::string path = trim(match[1].str());
  // rfind with position 0 can match only at the start, which makes it a prefix test that does not
  // search the rest of the text.
  if (path.rfind("/dev/", 0) == 0 || path.rfind(R"(\\?\usb#)", 0) == 0) return path;
  return std::nullopt;
}

std::string CameraUtils::extractCameraName(const std::string& entry) {
  if (entry.empty()) return entry;
  // The lazy name grows until one group reaches the end: "Cam (HD) (/dev/video0)" gives "Cam
  // (HD)". It needs at least one character, so an entry that is only "(/dev/video0)" does not
  // match and comes back whole.
  static const std::regex nameAndGroup(R"(^(.+?)\s*\([^)]+\)$)");
  std::smatch match;
  if (std::regex_match(entry, match, nameAndGroup)) return trim(match[1].str());
  return trim(entry);
}

std::set<std::string> CameraUtils::getDisconnectedCameras(const std::vector<std::string>& previous,
                                                          const std::vector<std::string>& current) {
  // Set difference by path: entries without a device path are ignored on both sides, and
  // duplicates in `previous` collapse into one.
  std::set<std::string> gone;
  for (const auto& entry : previous) {
    if (auto path = extractDevicePath(entry)) gone.insert(*path);
  }
  for (const auto& entry : current) {
    if (auto path = extractDevicePath(entry)) gone.erase(*path);
  }
  return gone;
}

bool CameraUtils::isCameraAvailableByDevicePath(const std::string& devicePath,
                                                const std::vector<std::string>& entries) {
  return findCameraIndexByDevicePath(devicePath, entries).has_value();
}

std::optional<int> CameraUtils::findCameraIndexByDevicePath(const std::string& devicePath,
                                                            const std::vector<std::string>& entries) {
  if (devicePath.empty()) return std::nullopt;
  for (size_t i = 0; i < entries.size(); ++i) {
    // An entry without a path gives an empty optional, which never equals a string, so it is
    // skipped. The first of several entries with the same path wins.
    if (extractDevicePath(entries[i]) == devicePath) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace kv
