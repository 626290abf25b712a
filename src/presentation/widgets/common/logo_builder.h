#pragma once

#include <QString>
#include <QSvgRenderer>
#include <QWidget>
#include <memory>
#include <optional>

#include "presentation/providers/logo_provider.h"

namespace kv {

class CustomLogoSvgNotifier;
class SvgErrorPlaceholder;

enum class LogoAlignment { start, center, end };

// Turns a logo choice into its view.
class LogoBuilder {
 public:
  // defaultLogo: maker logo, gap, divider, product logo; hide: the product logo alone;
  // customSvg / customText: the custom piece in place of the maker logo.
  static QWidget* buildLogo(const std::optional<QString>& customSvgPath, const std::optional<QString>& customText,
                            LogoMode mode, LogoAlignment alignment = LogoAlignment::start, QWidget* parent = nullptr);
  // "sv", 260 wide, white.
  static QWidget* buildSvLogo(QWidget* parent = nullptr);
  // "koviraviewer", 260 wide, white.
  static QWidget* buildKoviraViewerLogo(QWidget* parent = nullptr);
  // A white bar 1 x 36.
  static QWidget* createDivider(QWidget* parent = nullptr);
  // The text logo of `text` trimmed, or "Custom Text" when absent or blank.
  static QWidget* buildCustomText(const std::optional<QString>& text, QWidget* parent = nullptr);
  static QWidget* createTextLogo(const QString& text, QWidget* parent = nullptr);
  // The SVG file within 260 x 60, white; placeholders "No Custom SVG" and "SVG Load Error".
  static QWidget* buildCustomSvg(const std::optional<QString>& path, QWidget* parent = nullptr);
};

// The text logo: white "Inter" 36, weight 700, scaled down as a whole when it does not fit,
// aligned to the right.
class TextLogo : public QWidget {
  Q_OBJECT
 public:
  explicit TextLogo(QString text, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  // The scale at which the text is drawn in the current size (at most 1).
  double scale() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

// A user's SVG file drawn within its box keeping its proportions, centred and tinted white. The
// file is read off the window's thread, once for every logo of the same path (only a regular file
// of a bounded size); the loading placeholder shows until it arrives, "SVG Load Error" when it
// cannot be read or drawn.
class CustomSvgLogo : public QWidget {
  Q_OBJECT
 public:
  explicit CustomSvgLogo(QString path, QWidget* parent = nullptr);
  const QString& path() const { return path_; }
  bool isLoading() const { return loading_ != nullptr; }
  bool isLoaded() const { return renderer_.isValid(); }
  // The "SVG Load Error" placeholder once the file turned out unreadable or no picture, else null.
  SvgErrorPlaceholder* loadError() const { return loadError_; }
  QSize sizeHint() const override { return {260, 60}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void takeDocument();

  QString path_;
  std::shared_ptr<CustomLogoSvgNotifier> documents_;
  QWidget* loading_ = nullptr;
  SvgErrorPlaceholder* loadError_ = nullptr;
  QSvgRenderer renderer_;  // the file as read and parsed when it arrived
};

}  // namespace kv
