#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/yuv_shader.h"
#include "core/widgets/image_painter.h"

class QTimer;

namespace kv {

// Shows software-rendered camera frames: each new frame is converted to a picture off the
// user-interface thread, one conversion at a time; a frame given while one converts waits, and
// a newer one replaces it (latest wins). Until the first picture a progress indicator spins; a
// failed conversion keeps the previous picture.
class SoftwareRenderedCamera : public QWidget {
  Q_OBJECT

 public:
  using Fit = ImagePainter::Fit;
  // Turns a frame into a picture (default: RGBA frames of width x height x 4 bytes directly,
  // everything else through YuvShader::convertToImage). Runs on a pool thread.
  using Converter = std::function<std::optional<QImage>(const QByteArray& frameData, int width, int height, int format,
                                                        const YuvShader::LogSink& log)>;

  explicit SoftwareRenderedCamera(QWidget* parent = nullptr);
  SoftwareRenderedCamera(QByteArray frameData, int width, int height, int format, Fit fit = Fit::contain,
                         std::optional<QSize> displaySize = std::nullopt, QWidget* parent = nullptr);
  ~SoftwareRenderedCamera() override;

  // Converts the frame unless it is the one given last (same bytes object, size and format).
  void setFrame(QByteArray frameData, int width, int height, int format);
  void setFit(Fit fit);
  // The painted area's size; none: the frame's width x height.
  void setDisplaySize(std::optional<QSize> size);

  // The picture shown, or nullptr before the first.
  const std::shared_ptr<const QImage>& picture() const { return picture_; }
  bool isConverting() const { return converting_; }
  // Conversions finished so far (successful or not).
  int conversionsDone() const { return conversionsDone_; }

  // The default conversion of one frame.
  static std::optional<QImage> convertFrame(const QByteArray& frameData, int width, int height, int format,
                                            const YuvShader::LogSink& log = YuvShader::LogSink());
  // Replaces the conversion (tests); an empty one restores the default.
  void setConverter(Converter converter);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Frame {
    QByteArray data;
    int width = 0;
    int height = 0;
    int format = 0;
    bool sameAs(const Frame& other) const {
      return data.constData() == other.data.constData() && data.size() == other.data.size() && width == other.width &&
             height == other.height && format == other.format;
    }
  };
  struct Outcome {
    std::optional<QImage> picture;
    std::vector<std::pair<LogLevel, std::string>> log;
    std::optional<std::string> error;
  };

  void convert(Frame frame);
  void finished();
  void updateSpinner();

  std::optional<Frame> frame_;
  std::optional<Frame> waiting_;
  Fit fit_ = Fit::contain;
  std::optional<QSize> displaySize_;
  std::shared_ptr<const QImage> picture_;
  bool converting_ = false;
  int conversionsDone_ = 0;
  Converter converter_;
  QFutureWatcher<Outcome>* watcher_ = nullptr;
  QTimer* spinner_ = nullptr;
  int spinAngle_ = 0;
};

}  // namespace kv
