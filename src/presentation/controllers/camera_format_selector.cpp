/*
 * Answers the format panel's questions by scanning one stored list, which none of these methods
 * change. Listing methods return display keys or rates without repeats, while selecting methods
 * return an index into formats_, or nothing when no entry fits. Formats and resolutions are
 * matched by their text keys, so callers must pass strings in the form the listing methods
 * produce.
 */
#include "presentation/controllers/camera_format_selector.h"

#include <algorithm>
#include <cstdlib>

namespace kv {

std::vector<std::string> CameraFormatSelector::availableFormats() const {
  std::vector<std::string> keys;
  for (const auto& entry : formats_) {
    const int sdkValue = value(entry.format());
    // The other methods match by key alone, so this filter affects only which formats are offered.
    if (sdkValue < 1 || sdkValue > 4) continue;
    const std::string key = formatKey(entry);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<std::string> CameraFormatSelector::getResolutionsForFormat(const std::string& format) const {
  std::vector<CameraFormatEntity> matching;
  for (const auto& entry : formats_) {
    if (formatKey(entry) == format) matching.push_back(entry);
  }
  // Sizes are compared as numbers, because text order would put "1920" before "640". The stable
  // sort leaves entries of equal size in list order.
  std::stable_sort(matching.begin(), matching.end(), [](const CameraFormatEntity& a, const CameraFormatEntity& b) {
    if (a.width() != b.width()) return a.width() < b.width();
    return a.height() < b.height();
  });
  std::vector<std::string> keys;
  for (const auto& entry : matching) {
    const std::string key = entry.resolutionString();
    // A size listed at several frame rates yields one key; checking in sorted order keeps the keys
    // sorted too.
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

std::vector<int> CameraFormatSelector::getFrameRatesForFormatAndResolution(const std::string& format,
                                                                           const std::string& resolution) const {
  std::vector<int> rates;
  for (const auto& entry : formats_) {
    if (formatKey(entry) != format || entry.resolutionString() != resolution) continue;
    if (std::find(rates.begin(), rates.end(), entry.framerate()) == rates.end()) rates.push_back(entry.framerate());
  }
  std::sort(rates.begin(), rates.end(), std::greater<>());
  return rates;
}

// Every index must lie within formats_. An empty list gives no result.
std::optional<int> CameraFormatSelector::nearestRate(const std::vector<int>& indices, int rate) const {
  std::optional<int> best;
  int bestDistance = 0;
  for (int index : indices) {
    const int distance = std::abs(formats_[static_cast<size_t>(index)].framerate() - rate);
    // The strict comparison lets the earlier entry win: for a wanted 45 with 30 and 60 on offer,
    // both are 15 away and 30 stays.
    if (!best || distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

std::optional<int> CameraFormatSelector::selectFormatByTypeWithPreferences(
    std::optional<int> currentFrameRate, const std::optional<std::string>& currentResolution,
    const std::string& format) const {
  std::vector<int> ofFormat;
  for (size_t i = 0; i < formats_.size(); ++i) {
    if (formatKey(formats_[i]) == format) ofFormat.push_back(static_cast<int>(i));
  }
  if (ofFormat.empty()) return std::nullopt;
  // Both preferences are needed here; with either one missing, the format's first entry is chosen
  // below.
  if (currentResolution && currentFrameRate) {
    std::vector<int> atResolution;
    for (int index : ofFormat) {
      const auto& entry = formats_[static_cast<size_t>(index)];
      if (entry.resolutionString() != *currentResolution) continue;
      // An exact hit ends the search, so the nearest rate is computed only after every entry at
      // this resolution has missed.
      if (entry.framerate() == *currentFrameRate) return index;
      atResolution.push_back(index);
    }
    // With 25 wanted and 60 and 30 available, the distances are 35 and 5, so the 30 entry is
    // returned.
    if (!atResolution.empty()) return nearestRate(atResolution, *currentFrameRate);
  }
  return ofFormat.front();
}

std::optional<int> CameraFormatSelector::selectFormatByResolution(const std::string& format,
                                                                  const std::string& resolution,
                                                                  std::optional<int> currentFrameRate) const {
  std::vector<int> candidates;
  for (size_t i = 0; i < formats_.size(); ++i) {
    if (formatKey(formats_[i]) == format && formats_[i].resolutionString() == resolution)
      candidates.push_back(static_cast<int>(i));
  }
  if (candidates.empty()) return std::nullopt;
  // Without a rate to compare against, list order decides.
  if (!currentFrameRate) return candidates.front();
  // An exact rate has distance 0, so it wins without a separate check.
  return nearestRate(candidates, *currentFrameRate);
}

// No nearest rate is tried: a combination that is not listed gives nothing, and among duplicates
// the first index is returned.
std::optional<int> CameraFormatSelector::findExactMatch(const std::string& format, int frameRate,
                                                        const std::string& resolution) const {
  for (size_t i = 0; i < formats_.size(); ++i) {
    const auto& entry = formats_[i];
    if (formatKey(entry) == format && entry.resolutionString() == resolution && entry.framerate() == frameRate)
      return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace kv
