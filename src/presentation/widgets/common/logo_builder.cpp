#include "presentation/widgets/common/logo_builder.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include "core/platform/state/provider.h"
#include "core/widgets/svg_helper.h"
#include "presentation/providers/custom_logo_svg_provider.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/common/text_views.h"

namespace kv {

namespace {

constexpr double kLogoWidth = 260;
constexpr int kGap = 16;

QWidget* assetLogo(const QString& name, QWidget* parent) {
  auto view = SvgHelper::loadSvg(name, QColor(Qt::white), std::nullopt, kLogoWidth);
  auto* widget = view->createWidget(parent);
  const QSizeF size = view->preferredSize();
  widget->setFixedSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
  widget->setObjectName(name);
  return widget;
}

QWidget* row(QWidget* first, QWidget* product, LogoAlignment alignment, QWidget* parent) {
  auto* container = new QWidget(parent);
  auto* layout = new QHBoxLayout(container);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (alignment != LogoAlignment::start) layout->addStretch();
  first->setParent(container);
  layout->addWidget(first, 0, Qt::AlignVCenter);
  layout->addSpacing(kGap);
  layout->addWidget(LogoBuilder::createDivider(container), 0, Qt::AlignVCenter);
  product->setParent(container);
  layout->addWidget(product, 0, Qt::AlignVCenter);
  if (alignment != LogoAlignment::end) layout->addStretch();
  return container;
}

}  // namespace

QWidget* LogoBuilder::buildSvLogo(QWidget* parent) { return assetLogo("sv", parent); }

QWidget* LogoBuilder::buildKoviraViewerLogo(QWidget* parent) { return assetLogo("koviraviewer", parent); }

QWidget* LogoBuilder::createDivider(QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setObjectName("logoDivider");
  bar->setFixedSize(1, 36);
  bar->setAutoFillBackground(true);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Window, Qt::white);
  bar->setPalette(palette);
  return bar;
}

QWidget* LogoBuilder::buildCustomText(const std::optional<QString>& text, QWidget* parent) {
  const QString trimmed = text ? text->trimmed() : QString();
  return createTextLogo(trimmed.isEmpty() ? QString("Custom Text") : trimmed, parent);
}

QWidget* LogoBuilder::createTextLogo(const QString& text, QWidget* parent) { return new TextLogo(text, parent); }

QWidget* LogoBuilder::buildCustomSvg(const std::optional<QString>& path, QWidget* parent) {
  if (!path || path->isEmpty()) {
    return SvgHelper::createSvgErrorPlaceholder("No Custom SVG", withOpacity(Qt::gray, 0.3), parent);
  }
  return new CustomSvgLogo(*path, parent);
}

QWidget* LogoBuilder::buildLogo(const std::optional<QString>& customSvgPath, const std::optional<QString>& customText,
                                LogoMode mode, LogoAlignment alignment, QWidget* parent) {
  switch (mode) {
    case LogoMode::defaultLogo:
      return row(buildSvLogo(), buildKoviraViewerLogo(), alignment, parent);
    case LogoMode::customSvg:
      return row(buildCustomSvg(customSvgPath), buildKoviraViewerLogo(), alignment, parent);
    case LogoMode::customText:
      return row(buildCustomText(customText), buildKoviraViewerLogo(), alignment, parent);
    case LogoMode::hide: {
      auto* container = new QWidget(parent);
      auto* layout = new QHBoxLayout(container);
      layout->setContentsMargins(0, 0, 0, 0);
      if (alignment != LogoAlignment::start) layout->addStretch();
      layout->addWidget(buildKoviraViewerLogo(container), 0, Qt::AlignVCenter);
      if (alignment != LogoAlignment::end) layout->addStretch();
      return container;
    }
  }
  return new QWidget(parent);
}

TextLogo::TextLogo(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TextLogo::sizeHint() const {
  const QFontMetricsF metrics(interFont(36, 700));
  return {static_cast<int>(std::ceil(std::min(metrics.horizontalAdvance(text_), kLogoWidth))),
          static_cast<int>(std::ceil(metrics.height()))};
}

double TextLogo::scale() const {
  const QFontMetricsF metrics(interFont(36, 700));
  const double textWidth = metrics.horizontalAdvance(text_);
  if (textWidth <= 0) return 1;
  return std::min({1.0, width() / textWidth, height() / metrics.height()});
}

void TextLogo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFont font = interFont(36, 700);
  const QFontMetricsF metrics(font);
  const double s = scale();
  const double textWidth = metrics.horizontalAdvance(text_) * s;
  const double textHeight = metrics.height() * s;
  painter.translate(width() - textWidth, (height() - textHeight) / 2);
  painter.scale(s, s);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QPointF(0, metrics.ascent()), text_);
}

CustomSvgLogo::CustomSvgLogo(QString path, QWidget* parent) : QWidget(parent), path_(std::move(path)) {
  setFixedSize(260, 60);
  documents_ = ProviderContainer::root().read(customLogoSvgProvider);
  loading_ = SvgHelper::createLoadingPlaceholder(260, 60, this);
  loading_->setGeometry(rect());
  connect(documents_.get(), &NotifierBase::changed, this, &CustomSvgLogo::takeDocument);
  takeDocument();
}

void CustomSvgLogo::takeDocument() {
  if (!loading_) return;
  const CustomLogoSvgDocument document = documents_->document(path_);
  if (!document.isFinished()) return;
  disconnect(documents_.get(), &NotifierBase::changed, this, &CustomSvgLogo::takeDocument);
  delete loading_;
  loading_ = nullptr;
  if (document.status == CustomLogoSvgDocument::Status::loaded) renderer_.load(document.bytes);
  if (!renderer_.isValid()) {
    loadError_ = new SvgErrorPlaceholder("SVG Load Error", SvgHelper::defaultPlaceholderBackground(), this);
    loadError_->setGeometry(rect());
    loadError_->show();
  }
  update();
}

void CustomSvgLogo::paintEvent(QPaintEvent*) {
  if (!renderer_.isValid()) return;
  QSizeF size = renderer_.defaultSize();
  if (size.isEmpty()) size = QSizeF(260, 60);
  size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
  QRectF target(QPointF(0, 0), size);
  target.moveCenter(QRectF(rect()).center());
  const qreal dpr = devicePixelRatioF();
  QImage image((target.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    renderer_.render(&p);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), Qt::white);
  }
  image.setDevicePixelRatio(dpr);
  QPainter painter(this);
  painter.drawImage(target.topLeft(), image);
}

}  // namespace kv
