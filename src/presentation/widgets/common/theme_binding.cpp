#include "presentation/widgets/common/theme_binding.h"

#include "presentation/providers/theme_provider.h"

namespace kv {

void bindTheme(QObject* owner, std::function<void(const ThemeColors&)> apply) {
  auto provider = ProviderContainer::root().read(themeProvider);
  apply(provider->currentTheme());
  std::weak_ptr<ThemeProvider> weak = provider;
  QObject::connect(provider.get(), &NotifierBase::changed, owner, [weak, apply = std::move(apply)] {
    if (auto p = weak.lock()) apply(p->currentTheme());
  });
}

const ThemeColors& themeColors() { return currentThemeColors(); }

QString fontIconAsset(FontIcon icon) {
  switch (icon) {
    case FontIcon::close:
      return "close";
    case FontIcon::arrowUpward:
      return "arrow_upward";
    case FontIcon::insertDriveFile:
      return "file";
    case FontIcon::errorOutline:
      return "error_outline";
    case FontIcon::infoOutline:
      return "info";
    case FontIcon::arrowDropDown:
      return "arrow_drop_down";
    case FontIcon::arrowRight:
      return "arrow_right";
  }
  return {};
}

}  // namespace kv
