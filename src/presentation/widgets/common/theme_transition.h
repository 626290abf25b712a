#pragma once

// The colours that views paint with: the theme holder's current theme, reached from the previous
// one over a short transition when the theme changes (immediately while the duration is 0).

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

#include "presentation/theme/theme_colors.h"

namespace kv {

class ThemeProvider;

class ThemeTransition : public QObject {
  Q_OBJECT
 public:
  // The transition of `holder` (made on first use; lives as long as the holder).
  static ThemeTransition* of(ThemeProvider* holder);

  // Length of every later transition; 0 (the default) switches at once. The application uses 200.
  static void setDurationMs(int ms);
  static int durationMs();

  // The colours of this moment of the transition; the holder's theme once it has ended.
  const ThemeColors& colors() const { return shown_; }
  bool isRunning() const { return animation_.state() == QAbstractAnimation::Running; }

  // `from` and `to` mixed: 0 gives `from`, 1 gives `to`; the name is always `to`'s.
  static ThemeColors blend(const ThemeColors& from, const ThemeColors& to, double progress);

 Q_SIGNALS:
  void changed();

 private:
  explicit ThemeTransition(ThemeProvider* holder);
  void onThemeChanged();

  QPointer<ThemeProvider> holder_;
  ThemeColors from_;
  ThemeColors shown_;
  QVariantAnimation animation_;
};

}  // namespace kv
