#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>
#include <optional>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "core/services/preference_store_opener.h"

namespace kv {

// The index is the value stored under "logo_mode".
enum class LogoMode { defaultLogo = 0, hide = 1, customSvg = 2, customText = 3 };

// Keeps the user's logo choice: the maker's logo, none, an SVG file or a short text.
class LogoProvider : public NotifierBase {
  Q_OBJECT
 public:
  static constexpr const char* kModeKey = "logo_mode";
  static constexpr const char* kCustomTextKey = "logo_custom_text";
  static constexpr const char* kCustomSvgPathKey = "logo_custom_svg_path";
  static constexpr int kMaxCustomTextLength = 10;

  explicit LogoProvider(PreferenceStoreOpener openStore = defaultPreferenceStoreOpener());

  // Loads the stored choice. Never fails outward.
  QCoro::Task<> initialize();
  // Validates (an SVG file is looked at on a pool thread, with a time limit), applies and notifies;
  // false (and nothing changed) when invalid. The choice is stored off the window's thread, and a
  // choice that cannot be stored is reported to PreferenceSaveFailures.
  QCoro::Task<bool> updateLogo(std::optional<QString> customSvgPath, std::optional<QString> customText, LogoMode mode);

  // The message of the first failing check, or none when the configuration is valid. Looks at
  // the SVG file: blocks on the file system.
  static std::optional<QString> validate(const std::optional<QString>& customSvgPath,
                                         const std::optional<QString>& customText, LogoMode mode);

  LogoMode logoMode() const { return mode_; }
  const std::optional<QString>& customText() const { return customText_; }
  const std::optional<QString>& customSvgPath() const { return customSvgPath_; }

 private:
  // Starts storing the current choice.
  void save();

  PreferenceStoreOpener openStore_;
  std::shared_ptr<PreferenceStore> store_;
  LogoMode mode_ = LogoMode::defaultLogo;
  std::optional<QString> customText_;
  std::optional<QString> customSvgPath_;
};

extern const NotifierProvider<LogoProvider> logoProvider;

}  // namespace kv
