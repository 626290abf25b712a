#include "presentation/providers/developer_mode_provider.h"

#include "core/utils/app_log.h"

namespace kv {

namespace {

constexpr const char* kTag = "DeveloperModeProvider";

bool endsWith(const std::vector<QString>& keys, const std::vector<QString>& sequence, size_t exactLength) {
  if (keys.size() < sequence.size()) return false;
  if (exactLength != 0 && keys.size() != exactLength) return false;
  const size_t start = keys.size() - sequence.size();
  for (size_t i = 0; i < sequence.size(); ++i) {
    if (keys[start + i].toUpper() != sequence[i]) return false;
  }
  return true;
}

}  // namespace

const std::vector<QString>& DeveloperModeNotifier::enableSequence() {
  static const std::vector<QString> keys{"K", "D", "M"};
  return keys;
}

const std::vector<QString>& DeveloperModeNotifier::disableSequence() {
  static const std::vector<QString> keys{"O", "F"};
  return keys;
}

void DeveloperModeNotifier::processKeyPress(const QString& key) {
  std::vector<QString> keys = state().recentKeys;
  keys.push_back(key.toUpper());
  if (keys.size() > 3) keys.erase(keys.begin(), keys.end() - 3);

  const bool enable = endsWith(keys, enableSequence(), 3);
  const bool disable = !enable && endsWith(keys, disableSequence(), 0);

  // Every key publishes, even when the history looks the same as before.
  forceState(state().copyWith(std::nullopt, keys));
  if (enable) {
    devLogInfo("Developer mode enabled!", kTag);
    forceState(DeveloperModeState{true, {}});
  } else if (disable) {
    devLogInfo("Developer mode reset/disabled!", kTag);
    forceState(DeveloperModeState{false, {}});
  }
}

const NotifierProvider<DeveloperModeNotifier> developerModeProvider("developerModeProvider", [](Ref&) {
  return std::make_shared<DeveloperModeNotifier>();
});

void processDeveloperModeKey(ProviderContainer& container, const QString& key) {
  container.read(developerModeProvider)->processKeyPress(key);
}

}  // namespace kv
