#pragma once

#include <qcoro/qcorotask.h>
#include <memory>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "core/services/preference_store_opener.h"
#include "presentation/theme/theme_colors.h"

namespace kv {

// Holds the current theme and stores the user's choice under "selected_theme".
class ThemeProvider : public NotifierBase {
  Q_OBJECT
 public:
  static constexpr const char* kThemeKey = "selected_theme";

  explicit ThemeProvider(ThemeColors initial = PredefinedThemes::oceanBlue(),
                         PreferenceStoreOpener openStore = defaultPreferenceStoreOpener());

  // Opens the store and loads the stored theme (exact name match, else "Ocean Blue").
  QCoro::Task<> initialize();
  // Makes `theme` current and notifies (also when it is already current), then ends once its name
  // is stored; a name that cannot be stored is reported to PreferenceSaveFailures.
  QCoro::Task<> changeTheme(ThemeColors theme);

  const ThemeColors& currentTheme() const { return current_; }
  ThemeData themeData() const { return ThemeData::fromColors(current_); }

 private:
  ThemeColors current_;
  PreferenceStoreOpener openStore_;
  std::shared_ptr<PreferenceStore> store_;
};

// The theme holder of the application, created with "Ocean Blue".
extern const NotifierProvider<ThemeProvider> themeProvider;

// The current theme of the root container.
const ThemeColors& currentThemeColors();

}  // namespace kv
