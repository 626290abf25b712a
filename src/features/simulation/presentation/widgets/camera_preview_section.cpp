/*
 * Draws a slot's live picture on black, with a frame-rate text and two buttons on top. The
 * streaming flag comes from the slot's provider and the device path from setSlot; refreshPicture
 * shows a picture only when both are present. While streaming, a timer polls the frame rate and
 * refreshes the picture again. place does the positioning, on a resize and whenever a picture is
 * shown, and the frame view reports back through showStatus to drive the loading indicator.
 */
#include "features/simulation/presentation/widgets/camera_preview_section.h"

#include <QPainter>
#include <QPainterPath>

#include "core/managers/texture_manager.h"
#include "core/widgets/svg_helper.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"
#include "features/simulation/data/services/simulation_streaming_service.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "features/simulation/presentation/utils/grid_geometry.h"
#include "features/simulation/presentation/utils/slot_information.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/buttons/button_factory.h"

namespace kv::simulation_grid {

// The frame-rate text: white over a 1 px dark grey outline of the same text.
class FpsOverlay : public QWidget {
 public:
  explicit FpsOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // The size follows the font in force now, so the font has to be set before the text; the extra
    // 4 px leave 2 px on each side for the outline.
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(text_) + 4, metrics.height() + 4);
    update();
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addText(2, 2 + QFontMetrics(font()).ascent(), font(), text_);
    // The 2 px pen runs centred on the glyph edge, so 1 px falls outside; the white fill, drawn
    // second, covers the inner half.
    painter.strokePath(path, QPen(argb(0xFF556069), 2));
    painter.fillPath(path, Qt::white);
  }

 private:
  QString text_;
};

CameraPreviewSection::CameraPreviewSection(int slotIndex, std::function<void()> onEdit, std::function<void()> onRemove,
                                           QWidget* parent, int fpsPollMs)
    : QWidget(parent), slotIndex_(slotIndex), fpsPollMs_(fpsPollMs) {
  box_ = new QWidget(this);
  box_->hide();
  spinner_ = new SvgLoadingIndicator(box_);
  spinner_->hide();
  // The status callback uses spinner_, so the indicator is created first.
  frameView_ = createCameraFrameView(box_, [this](CameraFrameView::Status status) { showStatus(status); });
  fpsOverlay_ = new FpsOverlay(this);
  fpsOverlay_->setFont(interFont(16, 600));
  fpsOverlay_->hide();

  ButtonFactory::SvgActionOptions options;
  options.iconSize = kButtonIconSize;
  options.isBackgroundTransparent = true;
  options.useIconColorStates = true;
  edit_ = ButtonFactory::createSvgActionButton(std::move(onEdit), "edit_profile", options, this);
  close_ = ButtonFactory::createSvgActionButton(std::move(onRemove), "close", options, this);

  streamingSub_ = ProviderContainer::root().listen<bool>(simulationSlotStreamingProviderRefactored(slotIndex_),
                                                         [this](const bool&, const bool& next) { setStreaming(next); });
  // Applies the value current at construction, while the listener above handles changes;
  // setStreaming compares first, so a repeated value restarts nothing.
  setStreaming(ProviderContainer::root().read(simulationSlotStreamingProviderRefactored(slotIndex_)));
}

CameraPreviewSection::~CameraPreviewSection() { delete fpsTimer_; }

TextureManager* CameraPreviewSection::textureManager() const {
  auto holder = ProviderContainer::root().read(simulationProviderRefactored);
  return &holder->streaming().textureManager();
}

void CameraPreviewSection::setSlot(const SimulationSlot& slot) {
  const std::string path = slot.camera ? slot.camera->devicePath() : std::string();
  // Only the device path counts here: a new configuration of the same camera leaves the picture
  // alone, and a slot without a camera gives an empty path, which clears it.
  if (path == devicePath_) return;
  devicePath_ = path;
  refreshPicture();
}

QString CameraPreviewSection::fpsText() const { return streaming_ ? fpsOverlay_->text() : QString(); }

QRect CameraPreviewSection::pictureRect() const { return box_->isVisibleTo(this) ? box_->geometry() : QRect(); }

void CameraPreviewSection::setStreaming(bool streaming) {
  if (streaming == streaming_) {
    if (streaming_) refreshPicture();
    return;
  }
  streaming_ = streaming;
  delete fpsTimer_;
  // A new stream reads "0.0 FPS" until the first poll, not the previous stream's last rate.
  fps_ = 0;
  if (streaming_) {
    fpsTimer_ = new QTimer(this);
    fpsTimer_->setInterval(fpsPollMs_);
    connect(fpsTimer_, &QTimer::timeout, this, &CameraPreviewSection::pollFps);
    fpsTimer_->start();
  }
  fpsOverlay_->setText(SlotInformation::fpsText(fps_));
  fpsOverlay_->setVisible(streaming_);
  refreshPicture();
}

void CameraPreviewSection::pollFps() {
  auto rates = ProviderContainer::root().read(cameraFpsProvider)->state();
  auto it = rates.find(devicePath_);
  fps_ = it == rates.end() ? 0.0 : it->second;
  fpsOverlay_->setText(SlotInformation::fpsText(fps_));
  // A texture made after the start shows from the next tick on.
  refreshPicture();
}

void CameraPreviewSection::refreshPicture() {
  if (!streaming_ || devicePath_.empty()) {
    box_->hide();
    frameView_->clear();
    // Hidden after the clear, so a status reported during it cannot leave the indicator on.
    spinner_->hide();
    return;
  }
  box_->show();
  frameView_->showCamera(*textureManager(), devicePath_);
  place();
}

void CameraPreviewSection::showStatus(CameraFrameView::Status status) {
  // The indicator spins while a texture or a frame copy is awaited.
  spinner_->setVisible(status == CameraFrameView::Status::noTexture || status == CameraFrameView::Status::noFrame);
}

void CameraPreviewSection::place() {
  const QRect picture = GridGeometry::fitted16By9(rect());
  box_->setGeometry(picture);
  // The indicator is a child of box_ and takes box coordinates; the frame-rate text is a child of
  // the section and needs the picture's offset. A 400x400 section puts the box at (0, 87), sized
  // 400x225.
  const QRect inner(0, 0, picture.width(), picture.height());
  frameView_->fillParent();
  const QSize spin = spinner_->sizeHint();
  spinner_->setGeometry((inner.width() - spin.width()) / 2, (inner.height() - spin.height()) / 2, spin.width(),
                        spin.height());
  fpsOverlay_->move(picture.x() + kFpsInset, picture.y() + kFpsInset);
  fpsOverlay_->raise();
  // The buttons sit in the section's corner, not the picture's; edit is placed from close's x, so
  // close moves first.
  close_->move(width() - close_->width(), 0);
  edit_->move(close_->x() - edit_->width(), 0);
  edit_->raise();
  close_->raise();
}

void CameraPreviewSection::paintEvent(QPaintEvent*) {
  // The black stays visible as bars around the picture and fills the section when no picture is
  // shown.
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
}

void CameraPreviewSection::resizeEvent(QResizeEvent*) { place(); }

}  // namespace kv::simulation_grid
