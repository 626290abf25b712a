#include "features/camera_management/presentation/widgets/camera_selection_button.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/utils/shown_camera_name.h"
#include "core/widgets/svg_helper.h"
#include "presentation/widgets/common/focus_mark_ring.h"

namespace kv {

namespace {
constexpr int kTextPadding = 4;
constexpr int kLineGap = 4;

TextStyle nameStyle() { return CameraButtonTheme::textStyle().withWeight(600); }
TextStyle idStyle() { return CameraButtonTheme::textStyle().withSize(15).withWeight(300); }
}  // namespace

const TextStyle& CameraButtonTheme::textStyle() {
  static const TextStyle style = AppTheme::contentStyle().withColor(argb(0xFFB5CCD8)).withSize(15).withWeight(500);
  return style;
}

CameraSelectionButton::CameraSelectionButton(QString deviceName, QString cameraId, CameraButtonState state,
                                             std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent),
      deviceName_(shownCameraName(deviceName)),
      cameraId_(shownCameraName(cameraId)),
      state_(state),
      onPressed_(std::move(onPressed)) {
  setFixedSize(kWidth, kHeight);
  setAttribute(Qt::WA_Hover);
  // The lines reach the bottom edge: the focus mark goes around the tile, in the space between
  // the tiles.
  new FocusMarkRing(this, [] { return CameraButtonTheme::textStyle().color; });
  applyReacts();
  updateToolTip();
}

void CameraSelectionButton::applyReacts() {
  setCursor(reacts() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(reacts() ? Qt::TabFocus : Qt::NoFocus);
}

void CameraSelectionButton::updateToolTip() {
  const bool cut = displayedName() != deviceName_ || displayedId() != cameraId_;
  if (!cut) {
    setToolTip(QString());
  } else {
    setToolTip(cameraId_.isEmpty() ? deviceName_ : deviceName_ + QLatin1Char('\n') + cameraId_);
  }
}

void CameraSelectionButton::setCamera(QString deviceName, QString cameraId, CameraButtonState state,
                                      std::function<void()> onPressed) {
  deviceName_ = shownCameraName(deviceName);
  cameraId_ = shownCameraName(cameraId);
  state_ = state;
  onPressed_ = std::move(onPressed);
  if (!reacts()) {
    hovered_ = false;
    pressed_ = false;
  }
  applyReacts();
  updateToolTip();
  update();
}

CameraButtonState CameraSelectionButton::displayedState() const {
  return CameraSelectionHelper::displayedState(state_, pressed_, hovered_);
}

CameraButtonLook CameraSelectionButton::look() const { return CameraSelectionHelper::lookOf(displayedState()); }

QRect CameraSelectionButton::textArea() const {
  return QRect(width() - kTextAreaWidth + kTextPadding, 0, kTextAreaWidth - 2 * kTextPadding, height());
}

QRect CameraSelectionButton::idLine() const {
  const QRect area = textArea();
  const int lineHeight = QFontMetrics(idStyle().font()).height();
  return QRect(area.left(), area.bottom() + 1 - lineHeight, area.width(), lineHeight);
}

QRect CameraSelectionButton::nameLine() const {
  const QRect area = textArea();
  const int lineHeight = QFontMetrics(nameStyle().font()).height();
  return QRect(area.left(), idLine().top() - kLineGap - lineHeight, area.width(), lineHeight);
}

QString CameraSelectionButton::displayedName() const {
  return QFontMetrics(nameStyle().font()).elidedText(deviceName_, Qt::ElideRight, textArea().width());
}

QString CameraSelectionButton::displayedId() const {
  return QFontMetrics(idStyle().font()).elidedText(cameraId_, Qt::ElideRight, textArea().width());
}

void CameraSelectionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const CameraButtonLook shown = look();
  auto view = SvgHelper::loadSvg(shown.svgName, shown.tint, std::nullopt, static_cast<double>(width()));
  QSizeF own = view->intrinsicSize();
  const double pictureHeight = own.isEmpty() ? width() * 140.0 / 180.0 : width() * own.height() / own.width();
  view->paint(painter, QRectF(0, 0, width(), pictureHeight));

  painter.setFont(nameStyle().font());
  painter.setPen(nameStyle().color);
  painter.drawText(nameLine(), Qt::AlignLeft | Qt::AlignVCenter, displayedName());
  painter.setFont(idStyle().font());
  painter.setPen(idStyle().color);
  painter.drawText(idLine(), Qt::AlignLeft | Qt::AlignVCenter, displayedId());
}

void CameraSelectionButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (!reacts()) return;
  hovered_ = true;
  update();
}

void CameraSelectionButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (!reacts()) return;
  hovered_ = false;
  update();
}

void CameraSelectionButton::mousePressEvent(QMouseEvent* event) {
  if (!reacts() || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = true;
  update();
  event->accept();
}

void CameraSelectionButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!reacts() || !pressed_) {
    event->ignore();
    return;
  }
  pressed_ = false;
  update();
  event->accept();
  // Releasing outside the button cancels the tap.
  if (rect().contains(event->position().toPoint()) && onPressed_) {
    auto callback = onPressed_;
    callback();
  }
}

void CameraSelectionButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (reacts() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
    event->accept();
    if (!event->isAutoRepeat() && onPressed_) {
      auto callback = onPressed_;
      callback();
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kv
