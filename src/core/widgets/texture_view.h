#pragma once

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <memory>

namespace kv {

// Shows the latest frame of a native texture of libvideo_output_plugin.so, by texture id.
// The plugin's frame callback (on the uploading thread) only asks for a repaint, at most one
// pending at a time; painting holds the frame for the time of one draw, while uploads go on.
// A view smaller than the frame asks the plugin for copies scaled to its size, made on the
// uploading thread, and draws those unscaled; until one exists it scales the full frame.
class TextureView : public QWidget {
  Q_OBJECT

 public:
  enum class Fit {
    contain,  // whole frame, aspect kept, centred; the background shows around it
    cover,    // fills the widget, aspect kept, centred; the overflow is cut off
    fill,     // stretched to the widget
  };

  explicit TextureView(QWidget* parent = nullptr);
  explicit TextureView(int64_t textureId, Fit fit = Fit::contain, QWidget* parent = nullptr);
  ~TextureView() override;

  // 0 or less shows no frame.
  void setTextureId(int64_t textureId);
  int64_t textureId() const { return textureId_; }
  void setFit(Fit fit);
  Fit fit() const { return fit_; }
  // Painted where no frame is (default black); transparent paints nothing there.
  void setBackgroundColor(const QColor& color);
  QColor backgroundColor() const { return background_; }

  // Sequence number of the frame painted last; 0 before the first.
  uint64_t paintedSequence() const { return paintedSequence_; }
  // Size in pixels of the frame painted last; empty before the first.
  QSize paintedFrameSize() const { return paintedFrameSize_; }
  // Size in pixels of the scaled copy painted last; empty when the full frame was drawn.
  QSize paintedScaledSize() const { return paintedScaledSize_; }
  // Whether the plugin's host interface could be loaded.
  static bool hostAvailable();

  // Where a frame of `frame` size is drawn in `area`.
  static QRectF fittedRect(const QSizeF& frame, const QRectF& area, Fit fit);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Bridge;
  void listen();
  void stopListening();
  void frameAvailable();
  void requestScaledSize(const QSize& wanted);
  bool paintScaledCopy(QPainter& painter, const QRectF& target, const QSize& size);

  int64_t textureId_ = 0;
  Fit fit_ = Fit::contain;
  QColor background_ = Qt::black;
  uint64_t paintedSequence_ = 0;
  QSize paintedFrameSize_;
  QSize paintedScaledSize_;
  QSize requestedScaledSize_;
  int64_t listenerId_ = 0;
  std::unique_ptr<Bridge> bridge_;
};

}  // namespace kv
