/*
 * Holds the theme in use and keeps only its name in the preference store. Loading looks that name
 * up among the predefined themes; a change takes effect in memory first and is stored afterwards.
 * Without a successful initialize there is no store, and a change lasts only as long as the
 * holder.
 */
#include "presentation/providers/theme_provider.h"

#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "core/services/preference_save_failures.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {
constexpr const char* kTag = "ThemeProvider";
}

ThemeProvider::ThemeProvider(ThemeColors initial, PreferenceStoreOpener openStore)
    : current_(std::move(initial)), openStore_(std::move(openStore)) {}

QCoro::Task<> ThemeProvider::initialize() {
  try {
    store_ = openStore_();
    if (!store_) throw Exception("preference store unavailable");
  } catch (...) {
    store_.reset();
    devLogInfo("Failed to initialize theme: " + errorText(std::current_exception()), kTag);
    co_return;
  }
  try {
    // Without this check a value of another type would pass for a missing one and select Ocean
    // Blue; throwing keeps the current theme and emits nothing.
    if (store_->containsKey(kThemeKey) && !store_->getString(kThemeKey)) {
      throw Exception(std::string("The value stored under ") + kThemeKey + " is not a text");
    }
    const std::string name = store_->getString(kThemeKey).value_or(PredefinedThemes::oceanBlue().name.toStdString());
    ThemeColors chosen = PredefinedThemes::oceanBlue();
    for (const auto& theme : PredefinedThemes::allThemes()) {
      if (theme.name.toStdString() == name) {
        chosen = theme;
        break;
      }
    }
    current_ = chosen;
    Q_EMIT changed();
  } catch (...) {
    devLogInfo("Failed to load theme: " + errorText(std::current_exception()), kTag);
  }
}

QCoro::Task<> ThemeProvider::changeTheme(ThemeColors theme) {
  current_ = std::move(theme);
  std::optional<PreferenceStore::Saving> saving;
  // The name goes to the store before listeners run, so a listener that changes the theme again
  // hands its name over second.
  if (store_) saving.emplace(store_->setString(kThemeKey, current_.name.toStdString()));
  // Shown at once; the file is written off the window's thread.
  Q_EMIT changed();
  if (!saving) co_return;
  const Either<PreferenceError, Unit> written = co_await std::move(*saving);
  if (written.isLeft()) {
    devLogInfo("Failed to save theme: " + written.leftValue().message, kTag);
    PreferenceSaveFailures::instance().report("theme", written.leftValue().message);
  }
}

const NotifierProvider<ThemeProvider> themeProvider("themeProvider",
                                                    [](Ref&) { return std::make_shared<ThemeProvider>(); });

// The reference points into the holder, so a later changeTheme alters what it shows; copy it to
// keep one theme.
const ThemeColors& currentThemeColors() { return ProviderContainer::root().read(themeProvider)->currentTheme(); }

}  // namespace kv
