#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"

namespace kv {

struct DeveloperModeState {
  bool isEnabled = false;
  // The last keys typed with Ctrl, upper-cased, oldest first; at most three.
  std::vector<QString> recentKeys;

  DeveloperModeState copyWith(std::optional<bool> isEnabled = std::nullopt,
                              std::optional<std::vector<QString>> recentKeys = std::nullopt) const {
    return {isEnabled.value_or(this->isEnabled), recentKeys.value_or(this->recentKeys)};
  }
  bool operator==(const DeveloperModeState&) const = default;
};

// Switches the hidden developer mode on Ctrl+key sequences. Off at every start, never stored.
class DeveloperModeNotifier : public StateNotifier<DeveloperModeState> {
  Q_OBJECT
 public:
  // Ctrl+K, Ctrl+D, Ctrl+M switches the mode on; Ctrl+O, Ctrl+F switches it off.
  static const std::vector<QString>& enableSequence();
  static const std::vector<QString>& disableSequence();

  DeveloperModeNotifier() : StateNotifier(DeveloperModeState{}) {}

  // `key` is one character.
  void processKeyPress(const QString& key);
};

extern const NotifierProvider<DeveloperModeNotifier> developerModeProvider;

// What the home screen's key handler calls for every Ctrl+key press.
void processDeveloperModeKey(ProviderContainer& container, const QString& key);

}  // namespace kv
