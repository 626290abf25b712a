#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QPainter;
class QSvgRenderer;

namespace kv {

// One drawable SVG icon of the application's assets, optionally tinted and sized. Immutable:
// the same object can be shown in many places; each createWidget() gives a new widget.
class SvgView : public std::enable_shared_from_this<SvgView> {
 public:
  SvgView(QString assetPath, std::shared_ptr<QSvgRenderer> renderer, std::optional<QColor> color,
          std::optional<double> width, std::optional<double> height);

  const QString& assetPath() const { return assetPath_; }
  const std::optional<QColor>& color() const { return color_; }
  // The size asked for; an uncoloured view keeps none (it fits the space it is given).
  std::optional<double> width() const { return width_; }
  std::optional<double> height() const { return height_; }
  // False when the asset cannot be read or drawn: the view shows the broken-image icon.
  bool isLoaded() const;
  // The asset's own size (empty when not loaded).
  QSizeF intrinsicSize() const;
  // The given size; a missing side follows the asset's proportions; else the asset's own size.
  QSizeF preferredSize() const;

  // Draws the icon within `rect` at its own proportions, centred, tinted when coloured; the
  // broken-image icon when it cannot be drawn.
  void paint(QPainter& painter, const QRectF& rect) const;
  QPixmap pixmap(const QSize& size, qreal devicePixelRatio = 1.0) const;
  QIcon icon() const;
  QWidget* createWidget(QWidget* parent = nullptr) const;

 private:
  QString assetPath_;
  std::shared_ptr<QSvgRenderer> renderer_;
  std::optional<QColor> color_;
  std::optional<double> width_;
  std::optional<double> height_;
};

class SvgHelper {
 public:
  // "assets/svg/<name>.svg", the name given without folder or extension.
  static QString assetPath(const QString& name);
  // The folder that holds "assets", beside the executable.
  static QString assetRoot();

  // Without a colour: one shared view per asset for the whole process, drawn at its own
  // proportions within the space it is given (width and height are not used). With a colour:
  // a new view of the given size every call, every drawn pixel in that colour.
  static std::shared_ptr<const SvgView> loadSvg(const QString& name, std::optional<QColor> color = std::nullopt,
                                                std::optional<double> height = std::nullopt,
                                                std::optional<double> width = std::nullopt);

  // A 260 x 60 box filled with `backgroundColor` (red at 30 % opacity by default) holding
  // `message` centred in white, size 12, weight 500, at most 2 lines, cut with an ellipsis.
  static QWidget* createSvgErrorPlaceholder(const QString& message,
                                            std::optional<QColor> backgroundColor = std::nullopt,
                                            QWidget* parent = nullptr);

  // The loading placeholder: a 16 x 16 circular progress indicator (stroke 2) centred in a box
  // of the given size (or unconstrained).
  static QWidget* createLoadingPlaceholder(std::optional<double> width = std::nullopt,
                                           std::optional<double> height = std::nullopt, QWidget* parent = nullptr);

  // The broken-image icon: 0.6 times the smaller side when both are given, else 24; in the
  // given colour, else grey.
  static double errorIconSize(std::optional<double> width, std::optional<double> height);
  static QColor errorIconColor(const std::optional<QColor>& color);
  static QColor defaultPlaceholderBackground();
  // Draws the broken-image icon of `size` in `color` centred in `rect`.
  static void paintErrorIcon(QPainter& painter, const QRectF& rect, double size, const QColor& color);
};

// The widget of an SvgView.
class SvgIconWidget : public QWidget {
  Q_OBJECT
 public:
  explicit SvgIconWidget(std::shared_ptr<const SvgView> view, QWidget* parent = nullptr);
  const SvgView& view() const { return *view_; }
  bool showsError() const { return !view_->isLoaded(); }
  // Where the broken-image icon is drawn (empty while the icon can be drawn).
  QRectF errorIconRect() const;
  QColor errorIconColor() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize preferredSizeOr24() const;

  std::shared_ptr<const SvgView> view_;
};

// The box made by createSvgErrorPlaceholder.
class SvgErrorPlaceholder : public QWidget {
  Q_OBJECT
 public:
  SvgErrorPlaceholder(QString message, QColor background, QWidget* parent = nullptr);
  const QString& message() const { return message_; }
  QColor background() const { return background_; }
  // The lines as painted (at most 2, the last one cut with an ellipsis when the text is longer).
  QStringList displayedLines() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString message_;
  QColor background_;
};

// The spinning 16 x 16 progress ring of the loading placeholder.
class SvgLoadingIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit SvgLoadingIndicator(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  int angle_ = 0;
  int timerId_ = 0;
};

}  // namespace kv
