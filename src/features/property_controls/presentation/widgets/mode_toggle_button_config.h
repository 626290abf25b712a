#pragma once

// What a ModeToggleButton shows. Header only and free of widgets, so that the toggle strategies
// (logic) can build it.

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

struct ModeToggleButtonConfig {
  std::vector<QString> labels;
  // Shown only while enabled.
  std::optional<int> selectedIndex;
  bool isEnabled = false;
  bool isLoading = false;
  // Receives the chosen entry; called only while enabled. None: the button does nothing.
  std::function<void(std::optional<int> index)> onToggle;
  // The minimum width of each entry.
  double width = 120;
  // The dot's size (15 when none) and the label's font size (the content style's when none).
  std::optional<double> iconSize;
  std::optional<double> fontSize;
};

struct ModeToggleButtonFactory {
  static ModeToggleButtonConfig standard(std::optional<int> selectedIndex, bool isEnabled, bool isLoading,
                                         std::vector<QString> labels,
                                         std::function<void(std::optional<int>)> onToggle) {
    ModeToggleButtonConfig config;
    config.labels = std::move(labels);
    config.selectedIndex = selectedIndex;
    config.isEnabled = isEnabled;
    config.isLoading = isLoading;
    config.onToggle = std::move(onToggle);
    return config;
  }

  // "UVC" (0) and "ISP" (1), never loading, entries 84 wide.
  static ModeToggleButtonConfig controlMode(std::optional<int> selectedIndex, bool isEnabled,
                                            std::function<void(std::optional<int>)> onToggle) {
    ModeToggleButtonConfig config = standard(selectedIndex, isEnabled, false, {"UVC", "ISP"}, std::move(onToggle));
    config.width = 84;
    config.iconSize = 15;
    config.fontSize = 13;
    return config;
  }
};

}  // namespace kv
