#pragma once

#include <QObject>
#include <functional>

#include "presentation/theme/theme_colors.h"

class QWidget;

namespace kv {

// Calls `apply` with the current colours now and again at every step of a theme change's
// transition, for as long as `owner` lives. The theme comes from the root container's
// ThemeProvider (see ThemeTransition).
void bindTheme(QObject* owner, std::function<void(const ThemeColors&)> apply);

// The colours of the root container's theme at this moment of its transition.
const ThemeColors& themeColors();

// Icons that the views draw from the application's SVG assets.
enum class FontIcon {
  close,
  arrowUpward,
  insertDriveFile,
  errorOutline,
  infoOutline,
  arrowDropDown,
  arrowRight,
  image,
  folderOpen,
  download,
  upload,
  description,
  settings,
  settingsInputComposite,
  playArrow,
  clear,
  contentCopy,
};
// The SVG asset name of a font icon.
QString fontIconAsset(FontIcon icon);

}  // namespace kv
