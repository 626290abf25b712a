#include "core/widgets/svg_helper.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextLayout>
#include <algorithm>

namespace kv {

namespace {

constexpr double kDefaultErrorIconSize = 24;
constexpr int kPlaceholderWidth = 260;
constexpr int kSvgPlaceholderHeight = 60;
constexpr int kPlaceholderMaxLines = 2;

// One parsed renderer per asset file for the whole process (UI thread only).
std::shared_ptr<QSvgRenderer> rendererFor(const QString& assetPath) {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
  auto it = renderers.find(assetPath);
  if (it != renderers.end()) return it.value();
  const QString file = SvgHelper::assetRoot() + '/' + assetPath;
  auto renderer = std::make_shared<QSvgRenderer>();
  if (QFileInfo(file).isFile()) renderer->load(file);
  renderers.insert(assetPath, renderer);
  return renderer;
}

// `size` scaled to fit `bounds` at its own proportions, centred.
QRectF fitted(const QSizeF& size, const QRectF& bounds) {
  if (size.isEmpty()) return bounds;
  QSizeF scaled = size.scaled(bounds.size(), Qt::KeepAspectRatio);
  return QRectF(bounds.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

// Renders `renderer` into `target` with every drawn pixel in `color`, keeping its coverage.
void paintTinted(QPainter& painter, QSvgRenderer& renderer, const QRectF& target, const QColor& color) {
  if (target.isEmpty()) return;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QImage image((target.size() * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    QPainter layer(&image);
    layer.setRenderHint(QPainter::Antialiasing);
    renderer.render(&layer, QRectF(QPointF(0, 0), target.size()));
    layer.setCompositionMode(QPainter::CompositionMode_SourceIn);
    layer.fillRect(QRectF(QPointF(0, 0), target.size()), color);
  }
  painter.drawImage(target, image);
}

QFont placeholderFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  return font;
}

}  // namespace

// ---- SvgView ----

SvgView::SvgView(QString assetPath, std::shared_ptr<QSvgRenderer> renderer, std::optional<QColor> color,
                 std::optional<double> width, std::optional<double> height)
    : assetPath_(std::move(assetPath)),
      renderer_(std::move(renderer)),
      color_(std::move(color)),
      width_(width),
      height_(height) {}

bool SvgView::isLoaded() const { return renderer_ && renderer_->isValid(); }

QSizeF SvgView::intrinsicSize() const { return isLoaded() ? QSizeF(renderer_->defaultSize()) : QSizeF(); }

QSizeF SvgView::preferredSize() const {
  const QSizeF own = intrinsicSize();
  if (width_ && height_) return {*width_, *height_};
  if (width_) return {*width_, own.isEmpty() ? *width_ : *width_ * own.height() / own.width()};
  if (height_) return {own.isEmpty() ? *height_ : *height_ * own.width() / own.height(), *height_};
  return own;
}

void SvgView::paint(QPainter& painter, const QRectF& rect) const {
  if (!isLoaded()) {
    SvgHelper::paintErrorIcon(painter, rect, SvgHelper::errorIconSize(width_, height_),
                              SvgHelper::errorIconColor(color_));
    return;
  }
  const QRectF target = fitted(intrinsicSize(), rect);
  if (color_) {
    paintTinted(painter, *renderer_, target, *color_);
  } else {
    renderer_->render(&painter, target);
  }
}

QPixmap SvgView::pixmap(const QSize& size, qreal devicePixelRatio) const {
  QPixmap pixmap((QSizeF(size) * devicePixelRatio).toSize().expandedTo(QSize(1, 1)));
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

QIcon SvgView::icon() const {
  QIcon icon;
  QSize preferred = preferredSize().toSize();
  for (int side : {16, 24, 32, 48}) icon.addPixmap(pixmap(QSize(side, side)));
  if (!preferred.isEmpty()) icon.addPixmap(pixmap(preferred));
  return icon;
}

QWidget* SvgView::createWidget(QWidget* parent) const {
  std::shared_ptr<const SvgView> self = weak_from_this().lock();
  if (!self) self = std::make_shared<const SvgView>(*this);
  return new SvgIconWidget(std::move(self), parent);
}

// ---- SvgHelper ----

QString SvgHelper::assetPath(const QString& name) { return QStringLiteral("assets/svg/") + name + ".svg"; }

QString SvgHelper::assetRoot() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QStringLiteral(".");
}

std::shared_ptr<const SvgView> SvgHelper::loadSvg(const QString& name, std::optional<QColor> color,
                                                  std::optional<double> height, std::optional<double> width) {
  const QString path = assetPath(name);
  if (color) return std::make_shared<const SvgView>(path, rendererFor(path), color, width, height);
  // Uncoloured views are made once per asset and never dropped.
  static QHash<QString, std::shared_ptr<const SvgView>> uncoloured;
  auto it = uncoloured.find(path);
  if (it != uncoloured.end()) return it.value();
  auto view = std::make_shared<const SvgView>(path, rendererFor(path), std::nullopt, std::nullopt, std::nullopt);
  uncoloured.insert(path, view);
  return view;
}

double SvgHelper::errorIconSize(std::optional<double> width, std::optional<double> height) {
  if (width && height) return 0.6 * std::min(*width, *height);
  return kDefaultErrorIconSize;
}

QColor SvgHelper::errorIconColor(const std::optional<QColor>& color) {
  return color ? *color : QColor(0xFF9E9E9E);  // grey
}

QColor SvgHelper::defaultPlaceholderBackground() {
  QColor red(0xFFF44336);
  red.setAlphaF(0.3f);
  return red;
}

void SvgHelper::paintErrorIcon(QPainter& painter, const QRectF& rect, double size, const QColor& color) {
  const QRectF box(rect.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
  auto renderer = rendererFor(assetPath(QStringLiteral("broken_image")));
  if (renderer->isValid()) {
    paintTinted(painter, *renderer, box, color);
    return;
  }
  // Without the asset: a frame with a diagonal crack.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, std::max(1.0, size / 12));
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QRectF frame = box.adjusted(size / 6, size / 6, -size / 6, -size / 6);
  painter.drawRect(frame);
  painter.drawLine(frame.topRight(), frame.bottomLeft());
  painter.restore();
}

QWidget* SvgHelper::createSvgErrorPlaceholder(const QString& message, std::optional<QColor> backgroundColor,
                                              QWidget* parent) {
  return new SvgErrorPlaceholder(message, backgroundColor.value_or(defaultPlaceholderBackground()), parent);
}

QWidget* SvgHelper::createLoadingPlaceholder(std::optional<double> width, std::optional<double> height,
                                             QWidget* parent) {
  auto* box = new QWidget(parent);
  if (width) box->setFixedWidth(qRound(*width));
  if (height) box->setFixedHeight(qRound(*height));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new SvgLoadingIndicator(box), 0, Qt::AlignCenter);
  return box;
}

// ---- SvgIconWidget ----

SvgIconWidget::SvgIconWidget(std::shared_ptr<const SvgView> view, QWidget* parent)
    : QWidget(parent), view_(std::move(view)) {
  setAttribute(Qt::WA_TranslucentBackground);
  if (view_->width() && view_->height()) setFixedSize(preferredSizeOr24());
}

QSize SvgIconWidget::sizeHint() const { return preferredSizeOr24(); }

QSize SvgIconWidget::preferredSizeOr24() const {
  QSize size = view_->preferredSize().toSize();
  if (size.isEmpty()) return {qRound(kDefaultErrorIconSize), qRound(kDefaultErrorIconSize)};
  return size;
}

QRectF SvgIconWidget::errorIconRect() const {
  if (!showsError()) return {};
  const double size = SvgHelper::errorIconSize(view_->width(), view_->height());
  return {QRectF(rect()).center() - QPointF(size / 2, size / 2), QSizeF(size, size)};
}

QColor SvgIconWidget::errorIconColor() const { return SvgHelper::errorIconColor(view_->color()); }

void SvgIconWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  view_->paint(painter, QRectF(rect()));
}

// ---- SvgErrorPlaceholder ----

SvgErrorPlaceholder::SvgErrorPlaceholder(QString message, QColor background, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), background_(background) {
  setFixedSize(kPlaceholderWidth, kSvgPlaceholderHeight);
  setFont(placeholderFont(font()));
}

QStringList SvgErrorPlaceholder::displayedLines() const {
  const QFont font = placeholderFont(this->font());
  const QFontMetricsF metrics(font);
  const qreal lineWidth = width();
  QTextLayout layout(message_, font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(lineWidth);
    if (lines.size() == kPlaceholderMaxLines - 1) {
      const QString rest = message_.mid(line.textStart());
      lines << metrics.elidedText(rest, Qt::ElideRight, lineWidth);
      break;
    }
    lines << message_.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

void SvgErrorPlaceholder::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  painter.setPen(Qt::white);
  painter.setFont(placeholderFont(font()));
  const QStringList lines = displayedLines();
  const QFontMetricsF metrics(painter.font());
  const qreal total = metrics.height() * lines.size();
  qreal y = (height() - total) / 2;
  for (const QString& line : lines) {
    painter.drawText(QRectF(0, y, width(), metrics.height()), Qt::AlignCenter, line);
    y += metrics.height();
  }
}

// ---- SvgLoadingIndicator ----

SvgLoadingIndicator::SvgLoadingIndicator(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

void SvgLoadingIndicator::showEvent(QShowEvent*) {
  if (!timerId_) timerId_ = startTimer(50);
}

void SvgLoadingIndicator::hideEvent(QHideEvent*) {
  if (timerId_) killTimer(timerId_);
  timerId_ = 0;
}

void SvgLoadingIndicator::timerEvent(QTimerEvent*) {
  angle_ = (angle_ + 30) % 360;
  update();
}

void SvgLoadingIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(palette().color(QPalette::Highlight), 2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
  painter.drawArc(ring, -angle_ * 16, 270 * 16);
}

}  // namespace kv
