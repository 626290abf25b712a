#include "core/widgets/texture_view.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <atomic>

#include "core/platform/channel/plugin_library.h"
#include "core/utils/app_log.h"
#include "kv_video_output_host.h"

namespace kv {

namespace {

constexpr const char* kLibrary = "libvideo_output_plugin.so";

struct Host {
  KvVideoOutputAcquireFrameFn acquire = nullptr;
  KvVideoOutputReleaseFrameFn release = nullptr;
  KvVideoOutputAddFrameListenerFn addListener = nullptr;
  KvVideoOutputRemoveFrameListenerFn removeListener = nullptr;
  bool valid() const { return acquire && release && addListener && removeListener; }
};

const Host* host() {
  static const Host* resolved = []() -> const Host* {
    static Host h;
    std::string error;
    h.acquire =
        PluginLibrary::resolveAs<KvVideoOutputAcquireFrameFn>(kLibrary, KV_VIDEO_OUTPUT_ACQUIRE_FRAME_SYMBOL, &error);
    h.release =
        PluginLibrary::resolveAs<KvVideoOutputReleaseFrameFn>(kLibrary, KV_VIDEO_OUTPUT_RELEASE_FRAME_SYMBOL, &error);
    h.addListener = PluginLibrary::resolveAs<KvVideoOutputAddFrameListenerFn>(
        kLibrary, KV_VIDEO_OUTPUT_ADD_FRAME_LISTENER_SYMBOL, &error);
    h.removeListener = PluginLibrary::resolveAs<KvVideoOutputRemoveFrameListenerFn>(
        kLibrary, KV_VIDEO_OUTPUT_REMOVE_FRAME_LISTENER_SYMBOL, &error);
    if (h.valid()) return &h;
    devLogWarning("Texture output unavailable: " + error, "TextureView");
    return nullptr;
  }();
  return resolved;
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
  bridge_->pending = false;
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
  KvVideoFrame frame{};
  KvVideoFrameRef* ref = h->acquire(textureId_, &frame);
  if (!ref) return;
  {
    // Wraps the plugin's buffer without a copy; it stays unchanged until released.
    const QImage image(frame.rgba, frame.width, frame.height, frame.stride, QImage::Format_RGBA8888);
    const QRectF target = fittedRect(QSizeF(frame.width, frame.height), QRectF(rect()), fit_);
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, image);
  }
  paintedSequence_ = frame.sequence;
  paintedFrameSize_ = QSize(frame.width, frame.height);
  h->release(ref);
}

}  // namespace kv
