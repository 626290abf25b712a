#include "presentation/widgets/common/theme_binding.h"

#include <QPointer>

#include "presentation/providers/theme_provider.h"
#include "presentation/widgets/common/theme_transition.h"

namespace kv {

void bindTheme(QObject* owner, std::function<void(const ThemeColors&)> apply) {
  auto provider = ProviderContainer::root().read(themeProvider);
  ThemeTransition* transition = ThemeTransition::of(provider.get());
  apply(transition->colors());
  QPointer<ThemeTransition> weak = transition;
  QObject::connect(transition, &ThemeTransition::changed, owner, [weak, apply = std::move(apply)] {
    if (weak) apply(weak->colors());
  });
}

const ThemeColors& themeColors() {
  return ThemeTransition::of(ProviderContainer::root().read(themeProvider).get())->colors();
}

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
    case FontIcon::image:
      return "image";
    case FontIcon::folderOpen:
      return "folder_open";
    case FontIcon::download:
      return "download";
    case FontIcon::upload:
      return "upload";
    case FontIcon::description:
      return "document";
    case FontIcon::settings:
      return "settings";
    case FontIcon::settingsInputComposite:
      return "route_config";
    case FontIcon::playArrow:
      return "play";
    case FontIcon::clear:
      return "close";
    case FontIcon::contentCopy:
      return "copy";
  }
  return {};
}

}  // namespace kv
