#pragma once

#include <QImage>
#include <QSizeF>
#include <memory>

#include "core/widgets/texture_view.h"

class QPainter;

namespace kv {

// Paints a picture into an area, fitted (contain: whole picture, aspect kept, centred); black
// where there is no picture.
class ImagePainter {
 public:
  using Fit = TextureView::Fit;

  explicit ImagePainter(std::shared_ptr<const QImage> picture = nullptr, Fit fit = Fit::contain)
      : picture_(std::move(picture)), fit_(fit) {}

  void paint(QPainter& canvas, const QSizeF& size) const;
  // True exactly when the picture object differs from the old painter's.
  bool shouldRepaint(const ImagePainter& old) const { return picture_ != old.picture_; }

  const std::shared_ptr<const QImage>& picture() const { return picture_; }
  Fit fit() const { return fit_; }

 private:
  std::shared_ptr<const QImage> picture_;
  Fit fit_;
};

}  // namespace kv
