/*
 * Draws the grey rows shown without a camera and turns a strategy's property list into a column of
 * slider widgets. Each factory makes a short-lived strategy and calls buildPropertySliders(),
 * which creates a grey or a live row per property and lets PropertySliderSpacing::apply() put gaps
 * between them. The grey row borrows its widths and box size from UnifiedPropertySlider, so both
 * kinds of row share the same measures.
 */
#include "features/property_controls/presentation/widgets/disabled_property_slider.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include "features/property_controls/presentation/strategies/property_slider_strategies.h"
#include "features/property_controls/presentation/widgets/unified_property_slider.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/common/text_views.h"

namespace kv {

namespace {

constexpr int kPlaceholderHandle = 16;
constexpr int kPlaceholderTrack = 4;

// The grey slider, drawn here rather than styled (a style sheet per placeholder is parsed and
// applied for each of them): a 4-pixel track, grey up to the handle and translucent beyond it, a
// 16-pixel round handle and ticks under the track.
class GreySlider : public QSlider {
 public:
  using QSlider::QSlider;

 protected:
  // Does not call QSlider's own painting, so everything visible is drawn here, from back to front.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor grey = argb(colors::kDisabled);
    QColor track = grey;
    track.setAlpha(100);
    const double middle = height() / 2.0;
    // The centre of the handle. It travels the width less one handle, shifted by half a handle, so
    // the circle stays inside at both ends. At width 216, value 50 of 0..100 gives 8 + 100 = 108.
    const double handle = kPlaceholderHandle / 2.0 +
                          QStyle::sliderPositionFromValue(minimum(), maximum(), value(), width() - kPlaceholderHandle);
    const QRectF whole(0, middle - kPlaceholderTrack / 2.0, width(), kPlaceholderTrack);
    const double radius = kPlaceholderTrack / 2.0;
    // The groove, and the part beyond the handle over it again.
    painter.setBrush(track);
    painter.drawRoundedRect(whole, radius, radius);
    // The second translucent coat makes this part denser: alpha 100 of 255 covers about 39 percent
    // once and 63 percent twice.
    painter.drawRoundedRect(QRectF(handle, whole.top(), whole.right() - handle, kPlaceholderTrack), radius, radius);
    painter.setBrush(grey);
    painter.drawRoundedRect(QRectF(whole.left(), whole.top(), handle, kPlaceholderTrack), radius, radius);
    painter.drawEllipse(QPointF(handle, middle), kPlaceholderHandle / 2.0, kPlaceholderHandle / 2.0);
    // An interval of 0 must not reach the loop below, which would never end.
    if (tickPosition() == NoTicks || tickInterval() <= 0) return;
    // Thin vertical lines at whole pixels stay sharp without antialiasing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(grey, 1));
    // Starts 1 pixel below the handle. At height 32 that is 16 + 8 + 1 = 25, and the ticks reach
    // down to 29.
    const int top = height() / 2 + kPlaceholderHandle / 2 + 1;
    for (int tick = minimum(); tick <= maximum(); tick += tickInterval()) {
      // The same formula as for the handle, so the tick of a value lies exactly under the handle
      // at that value.
      const int x = kPlaceholderHandle / 2 +
                    QStyle::sliderPositionFromValue(minimum(), maximum(), tick, width() - kPlaceholderHandle);
      painter.drawLine(x, top, x, top + 4);
    }
  }
};

// The value box: grey text in a grey 1-pixel frame over the panel's own background.
class GreyValueBox : public QLineEdit {
 public:
  GreyValueBox(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    // Qt's own frame is switched off because paintEvent() draws the grey one.
    setFrame(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, argb(colors::kDisabled));
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base class paints text and background first, so the frame ends up on top.
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setPen(argb(colors::kDisabled));
    // A 1-pixel outline reaches one pixel past the rectangle's width and height; without the
    // shrinking, its right and bottom edges would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

}  // namespace

DisabledPropertySlider::DisabledPropertySlider(UvcPropertyType type, bool showRangeLabels, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(UnifiedPropertySlider::kRowGap);
  name_ = new ElidedLabel(QString::fromStdString(displayName(type)),
                          ControlModeTheme::contentStyle().withColor(argb(colors::kDisabled)), this);
  name_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(name_, 1);

  auto* section = new QWidget(this);
  section->setFixedWidth(UnifiedPropertySlider::kSliderWidth);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  slider_ = new GreySlider(Qt::Horizontal, section);
  // Fixed figures, the same for each property: the handle rests in the middle, and an interval of
  // 25 gives five ticks.
  slider_->setRange(0, 100);
  slider_->setValue(50);
  slider_->setSingleStep(1);
  slider_->setTickInterval(25);
  slider_->setTickPosition(QSlider::TicksBelow);
  // Stops mouse and keyboard input. The look does not depend on it, since GreySlider picks its own
  // colours.
  slider_->setEnabled(false);
  slider_->setMinimumHeight(32);
  column->addWidget(slider_);
  if (showRangeLabels) {
    // The place of the range labels, kept empty.
    auto* placeholder = new QWidget(section);
    // Measured from the theme's font at size 12, so the empty strip follows a change of font.
    placeholder->setFixedHeight(QFontMetrics(ControlModeTheme::contentStyle().withSize(12).font()).height());
    column->addWidget(placeholder);
  }
  row->addWidget(section, 0, Qt::AlignVCenter);

  box_ = new GreyValueBox(QStringLiteral("0"), this);
  box_->setFixedSize(UnifiedPropertySlider::kBoxWidth, UnifiedPropertySlider::kBoxHeight);
  box_->setAlignment(Qt::AlignCenter);
  // Read-only stops typing; without a focus policy the Tab key also skips the box.
  box_->setReadOnly(true);
  box_->setFocusPolicy(Qt::NoFocus);
  box_->setFont(ControlModeTheme::propertyValueStyle().font());
  row->addWidget(box_, 0, Qt::AlignVCenter);
}

// Keeps the order and puts a gap between neighbours only, so three views become five widgets and
// an empty list stays empty. The gaps are new widgets owned by `parent`.
std::vector<QWidget*> PropertySliderSpacing::apply(std::vector<QWidget*> views, QWidget* parent) {
  std::vector<QWidget*> spaced;
  for (size_t i = 0; i < views.size(); ++i) {
    spaced.push_back(views[i]);
    if (i + 1 == views.size()) break;
    auto* gap = new QWidget(parent);
    gap->setFixedHeight(kGap);
    spaced.push_back(gap);
  }
  return spaced;
}

std::vector<QWidget*> UvcPropertySliderFactory::createSliders(const CameraEntity& camera, UvcPropertyGroup group,
                                                              bool showRangeLabels, QWidget* parent) {
  // The strategy lives only for this call; the widgets it returns do not need it afterwards.
  return UvcPropertySliderStrategy(group).buildPropertySliders(camera, showRangeLabels, parent);
}

std::vector<QWidget*> IspPropertySliderFactory::createSliders(const CameraEntity& camera, IspPropertyGroup group,
                                                              bool showRangeLabels, QWidget* parent) {
  return IspPropertySliderStrategy(group).buildPropertySliders(camera, showRangeLabels, parent);
}

std::vector<QWidget*> DisabledPropertySliderFactory::createSliders(UvcPropertyGroup group, bool showRangeLabels,
                                                                   QWidget* parent) {
  // The default camera only fills the parameter, as placeholder rows are built without one.
  return DisabledPropertySliderStrategy(group).buildPropertySliders(CameraEntity(CameraFields{}), showRangeLabels,
                                                                    parent);
}

std::vector<QWidget*> PropertySliderStrategy::buildPropertySliders(const CameraEntity& camera, bool showRangeLabels,
                                                                   QWidget* parent) const {
  std::vector<QWidget*> views;
  for (const PropertyType& type : propertyTypes()) {
    if (isPlaceholder()) {
      // A grey row can only be made for a UVC property, so a placeholder strategy's other
      // properties are left out.
      if (const auto* uvcType = std::get_if<UvcPropertyType>(&type)) {
        views.push_back(new DisabledPropertySlider(*uvcType, showRangeLabels, parent));
      }
    } else if (const auto* uvcType = std::get_if<UvcPropertyType>(&type)) {
      views.push_back(UnifiedPropertySlider::uvc(camera, *uvcType, showRangeLabels, parent));
    } else {
      // What is not a UVC property must be an ISP one here; std::get throws if the variant holds
      // anything else.
      views.push_back(UnifiedPropertySlider::isp(camera, std::get<IspPropertyType>(type), showRangeLabels, parent));
    }
  }
  return PropertySliderSpacing::apply(std::move(views), parent);
}

}  // namespace kv
