#include "core/widgets/software_rendered_camera.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {

constexpr int kSpinnerIntervalMs = 50;
constexpr int kSpinnerSize = 36;

}  // namespace

SoftwareRenderedCamera::SoftwareRenderedCamera(QWidget* parent) : QWidget(parent) {
  watcher_ = new QFutureWatcher<Outcome>(this);
  connect(watcher_, &QFutureWatcherBase::finished, this, &SoftwareRenderedCamera::finished);
  spinner_ = new QTimer(this);
  spinner_->setInterval(kSpinnerIntervalMs);
  connect(spinner_, &QTimer::timeout, this, [this] {
    spinAngle_ = (spinAngle_ + 30) % 360;
    update();
  });
}

SoftwareRenderedCamera::SoftwareRenderedCamera(QByteArray frameData, int width, int height, int format, Fit fit,
                                               std::optional<QSize> displaySize, QWidget* parent)
    : SoftwareRenderedCamera(parent) {
  fit_ = fit;
  displaySize_ = displaySize;
  setFrame(std::move(frameData), width, height, format);
}

SoftwareRenderedCamera::~SoftwareRenderedCamera() {
  // A conversion under way finishes on its own; its result is dropped with the watcher.
  watcher_->disconnect(this);
}

std::optional<QImage> SoftwareRenderedCamera::convertFrame(const QByteArray& frameData, int width, int height,
                                                           int format, const YuvShader::LogSink& log) {
  if (frameData.size() == static_cast<qsizetype>(width) * height * 4) {
    return YuvShader::createImageFromRgba(frameData, width, height, format);
  }
  return YuvShader::convertToImage(frameData, width, height, format, log);
}

void SoftwareRenderedCamera::setConverter(Converter converter) { converter_ = std::move(converter); }

void SoftwareRenderedCamera::setFrame(QByteArray frameData, int width, int height, int format) {
  Frame frame{std::move(frameData), width, height, format};
  if (frame_ && frame_->sameAs(frame)) return;
  frame_ = frame;
  const bool sizeChanged = !displaySize_ && sizeHint() != QSize(width, height);
  if (converting_) {
    waiting_ = std::move(frame);
  } else {
    convert(std::move(frame));
  }
  if (sizeChanged) updateGeometry();
}

void SoftwareRenderedCamera::setFit(Fit fit) {
  if (fit_ == fit) return;
  fit_ = fit;
  update();
}

void SoftwareRenderedCamera::setDisplaySize(std::optional<QSize> size) {
  displaySize_ = size;
  updateGeometry();
  update();
}

QSize SoftwareRenderedCamera::sizeHint() const {
  if (displaySize_) return *displaySize_;
  if (frame_) return QSize(frame_->width, frame_->height);
  return QSize(kSpinnerSize * 2, kSpinnerSize * 2);
}

void SoftwareRenderedCamera::convert(Frame frame) {
  converting_ = true;
  Converter converter = converter_ ? converter_ : Converter(&SoftwareRenderedCamera::convertFrame);
  watcher_->setFuture(QtConcurrent::run([converter, frame = std::move(frame)]() {
    Outcome outcome;
    // Log entries are handed to the user-interface thread, which writes them as its own.
    auto log = [&outcome](LogLevel level, const std::string& message) { outcome.log.emplace_back(level, message); };
    try {
      outcome.picture = converter(frame.data, frame.width, frame.height, frame.format, log);
    } catch (...) {
      outcome.picture.reset();
      outcome.error = errorText(std::current_exception());
    }
    return outcome;
  }));
}

void SoftwareRenderedCamera::finished() {
  Outcome outcome = watcher_->future().result();
  for (const auto& [level, message] : outcome.log) {
    if (level == LogLevel::error) {
      devLogError(message);
    } else {
      devLog(message, "APP", level);
    }
  }
  if (outcome.error) devLog("Error converting frame: " + *outcome.error, "APP", LogLevel::debug);
  if (outcome.picture && !outcome.picture->isNull()) {
    picture_ = std::make_shared<const QImage>(std::move(*outcome.picture));
    updateSpinner();
    update();
  }
  converting_ = false;
  ++conversionsDone_;
  if (waiting_) {
    Frame next = std::move(*waiting_);
    waiting_.reset();
    convert(std::move(next));
  }
}

void SoftwareRenderedCamera::updateSpinner() {
  const bool spin = !picture_ && isVisible();
  if (spin && !spinner_->isActive()) spinner_->start();
  if (!spin) spinner_->stop();
}

void SoftwareRenderedCamera::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateSpinner();
}

void SoftwareRenderedCamera::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  updateSpinner();
}

void SoftwareRenderedCamera::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!picture_) {
    // A circular progress indicator in the middle.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(width() / 2.0 - kSpinnerSize / 2.0, height() / 2.0 - kSpinnerSize / 2.0, kSpinnerSize,
                      kSpinnerSize);
    QPen pen(palette().color(QPalette::Highlight), 4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawArc(ring.adjusted(2, 2, -2, -2), -spinAngle_ * 16, 270 * 16);
    return;
  }
  ImagePainter(picture_, fit_).paint(painter, QSizeF(size()));
}

}  // namespace kv
