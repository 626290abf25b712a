#include "core/widgets/texture_view.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <atomic>
#include <cmath>

#include "core/platform/channel/plugin_library.h"
#include "core/utils/app_log.h"
#include "kv_video_output_host.h"

namespace kv {

namespace {

constexpr const char* kLibrary = "libvideo_output_plugin.so";

struct Host {
  KvVideoOutputFrameInfoFn frameInfo = nullptr;
  KvVideoOutputAcquireFrameFn acquire = nullptr;
  KvVideoOutputReleaseFrameFn release = nullptr;
  KvVideoOutputAddFrameListenerFn addListener = nullptr;
  KvVideoOutputRemoveFrameListenerFn removeListener = nullptr;
  KvVideoOutputSetScaledSizeFn setScaledSize = nullptr;
  KvVideoOutputAcquireScaledFrameFn acquireScaled = nullptr;
  bool valid() const {
    return frameInfo && acquire && release && addListener && removeListener && setScaledSize && acquireScaled;
  }
};

const Host* host() {
  static const Host* resolved = []() -> const Host* {
    static Host h;
    std::string error;
    h.frameInfo =
        PluginLibrary::resolveAs<KvVideoOutputFrameInfoFn>(kLibrary, KV_VIDEO_OUTPUT_FRAME_INFO_SYMBOL, &error);
    h.acquire =
        PluginLibrary::resolveAs<KvVideoOutputAcquireFrameFn>(kLibrary, KV_VIDEO_OUTPUT_ACQUIRE_FRAME_SYMBOL, &error);
    h.release =
        PluginLibrary::resolveAs<KvVideoOutputReleaseFrameFn>(kLibrary, KV_VIDEO_OUTPUT_RELEASE_FRAME_SYMBOL, &error);
    h.addListener = PluginLibrary::resolveAs<KvVideoOutputAddFrameListenerFn>(
        kLibrary, KV_VIDEO_OUTPUT_ADD_FRAME_LISTENER_SYMBOL, &error);
    h.removeListener = PluginLibrary::resolveAs<KvVideoOutputRemoveFrameListenerFn>(
        kLibrary, KV_VIDEO_OUTPUT_REMOVE_FRAME_LISTENER_SYMBOL, &error);
    h.setScaledSize = PluginLibrary::resolveAs<KvVideoOutputSetScaledSizeFn>(
        kLibrary, KV_VIDEO_OUTPUT_SET_SCALED_SIZE_SYMBOL, &error);
    h.acquireScaled = PluginLibrary::resolveAs<KvVideoOutputAcquireScaledFrameFn>(
        kLibrary, KV_VIDEO_OUTPUT_ACQUIRE_SCALED_FRAME_SYMBOL, &error);
    if (h.valid()) return &h;
    devLogWarning("Texture output unavailable: " + error, "TextureView");
    return nullptr;
  }();
  return resolved;
}

// The device-pixel size of `target` when it is smaller than the frame on both sides, else empty.
QSize scaledSizeFor(const QRectF& target, const KvVideoFrame& frame, qreal devicePixelRatio) {
  const QSize size(int(std::lround(target.width() * devicePixelRatio)),
                   int(std::lround(target.height() * devicePixelRatio)));
  if (size.isEmpty() || size.width() >= frame.width || size.height() >= frame.height) return {};
  return size;
}

}  // namespace

// Lives as long as the view's listener: the plugin never calls it after removal returns.
struct TextureView::Bridge {
  TextureView* view;
  std::atomic<bool> pending{false};

  static void onFrame(void* context, int64_t, uint64_t) {
    auto* bridge = static_cast<Bridge*>(context);
    if (bridge->pending.exchange(true)) return;
    TextureView* view = bridge->view;
    QMetaObject::invokeMethod(
        view, [view] { view->frameAvailable(); }, Qt::QueuedConnection);
  }
};

TextureView::TextureView(QWidget* parent) : QWidget(parent), bridge_(std::make_unique<Bridge>()) {
  bridge_->view = this;
  setAttribute(Qt::WA_OpaquePaintEvent, background_.alpha() == 255);
}

TextureView::TextureView(int64_t textureId, Fit fit, QWidget* parent) : TextureView(parent) {
  fit_ = fit;
  setTextureId(textureId);
}

TextureView::~TextureView() { stopListening(); }

bool TextureView::hostAvailable() { return host() != nullptr; }

void TextureView::setTextureId(int64_t textureId) {
  if (textureId == textureId_) return;
  stopListening();
  textureId_ = textureId;
  paintedSequence_ = 0;
  paintedFrameSize_ = QSize();
  listen();
  update();
}

void TextureView::setFit(Fit fit) {
  if (fit == fit_) return;
  fit_ = fit;
  update();
}

void TextureView::setBackgroundColor(const QColor& color) {
  background_ = color;
  setAttribute(Qt::WA_OpaquePaintEvent, background_.alpha() == 255);
  update();
}

void TextureView::listen() {
  const Host* h = host();
  if (!h || textureId_ <= 0) return;
  listenerId_ = h->addListener(textureId_, &Bridge::onFrame, bridge_.get());
}

void TextureView::stopListening() {
  if (listenerId_ <= 0) return;
  if (const Host* h = host()) h->removeListener(listenerId_);
  listenerId_ = 0;
  requestedScaledSize_ = QSize();
  bridge_->pending = false;
}

void TextureView::requestScaledSize(const QSize& wanted) {
  const QSize size = wanted.isEmpty() ? QSize(0, 0) : wanted;  // 0 x 0 asks for none
  if (size == requestedScaledSize_ || listenerId_ <= 0) return;
  const Host* h = host();
  if (h && h->setScaledSize(listenerId_, size.width(), size.height())) requestedScaledSize_ = size;
}

void TextureView::hideEvent(QHideEvent* event) {
  requestScaledSize(QSize());  // no copies for a view that is not drawn
  QWidget::hideEvent(event);
}

void TextureView::frameAvailable() {
  bridge_->pending = false;
  update();
}

QRectF TextureView::fittedRect(const QSizeF& frame, const QRectF& area, Fit fit) {
  if (frame.isEmpty() || area.isEmpty() || fit == Fit::fill) return area;
  QSizeF size = frame.scaled(area.size(), fit == Fit::contain ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
  QRectF rect(QPointF(0, 0), size);
  rect.moveCenter(area.center());
  return rect;
}

void TextureView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (background_.alpha() > 0) painter.fillRect(event->rect(), background_);
  const Host* h = host();
  if (!h || textureId_ <= 0) return;
  KvVideoFrame info{};
  if (h->frameInfo(textureId_, &info) != 1) return;
  const QRectF target = fittedRect(QSizeF(info.width, info.height), QRectF(rect()), fit_);
  const QSize scaledSize = scaledSizeFor(target, info, devicePixelRatioF());
  requestScaledSize(scaledSize);
  painter.setClipRect(rect());
  if (!scaledSize.isEmpty() && paintScaledCopy(painter, target, scaledSize)) {
    paintedFrameSize_ = QSize(info.width, info.height);
    return;
  }
  KvVideoFrame frame{};
  KvVideoFrameRef* ref = h->acquire(textureId_, &frame);
  if (!ref) return;
  {
    // Wraps the plugin's buffer without a copy; it stays unchanged until released.
    const QImage image(frame.rgba, frame.width, frame.height, frame.stride, QImage::Format_RGBA8888);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(fittedRect(QSizeF(frame.width, frame.height), QRectF(rect()), fit_), image);
  }
  paintedSequence_ = frame.sequence;
  paintedFrameSize_ = QSize(frame.width, frame.height);
  paintedScaledSize_ = QSize();
  h->release(ref);
}

bool TextureView::paintScaledCopy(QPainter& painter, const QRectF& target, const QSize& size) {
  const Host* h = host();
  KvVideoFrame scaled{};
  KvVideoFrameRef* ref = h->acquireScaled(textureId_, size.width(), size.height(), &scaled);
  if (!ref) return false;
  {
    const qreal ratio = devicePixelRatioF();
    QImage image(scaled.rgba, scaled.width, scaled.height, scaled.stride, QImage::Format_RGBA8888_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // On whole device pixels, so the copy is drawn as it is, without filtering.
    const QPointF topLeft(std::round(target.x() * ratio) / ratio, std::round(target.y() * ratio) / ratio);
    painter.drawImage(topLeft, image);
  }
  paintedSequence_ = scaled.sequence;
  paintedScaledSize_ = size;
  h->release(ref);
  return true;
}

}  // namespace kv
