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

QString greySliderSheet() {
  const QColor grey = argb(colors::kDisabled);
  return QStringLiteral(
             "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: rgba(%1, %2, %3, 100); }"
             "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: %4; }"
             "QSlider::add-page:horizontal { height: 4px; border-radius: 2px; background: rgba(%1, %2, %3, 100); }"
             "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -6px 0; border-radius: 8px;"
             " background: %4; }")
      .arg(grey.red())
      .arg(grey.green())
      .arg(grey.blue())
      .arg(grey.name(QColor::HexArgb));
}

// A styled slider draws no ticks of its own: this one draws them under the track.
class TickedSlider : public QSlider {
 public:
  using QSlider::QSlider;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QSlider::paintEvent(event);
    if (tickPosition() == NoTicks || tickInterval() <= 0) return;
    QPainter painter(this);
    painter.setPen(QPen(argb(colors::kDisabled), 1));
    constexpr int kHandle = 16;
    const int top = height() / 2 + kHandle / 2 + 1;
    for (int value = minimum(); value <= maximum(); value += tickInterval()) {
      const int x = kHandle / 2 + QStyle::sliderPositionFromValue(minimum(), maximum(), value, width() - kHandle);
      painter.drawLine(x, top, x, top + 4);
    }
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
  slider_ = new TickedSlider(Qt::Horizontal, section);
  slider_->setRange(0, 100);
  slider_->setValue(50);
  slider_->setSingleStep(1);
  slider_->setTickInterval(25);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setEnabled(false);
  slider_->setStyleSheet(greySliderSheet());
  slider_->setMinimumHeight(32);
  column->addWidget(slider_);
  if (showRangeLabels) {
    // The place of the range labels, kept empty.
    auto* placeholder = new QWidget(section);
    placeholder->setFixedHeight(QFontMetrics(ControlModeTheme::contentStyle().withSize(12).font()).height());
    column->addWidget(placeholder);
  }
  row->addWidget(section, 0, Qt::AlignVCenter);

  box_ = new QLineEdit(QStringLiteral("0"), this);
  box_->setFixedSize(UnifiedPropertySlider::kBoxWidth, UnifiedPropertySlider::kBoxHeight);
  box_->setAlignment(Qt::AlignCenter);
  box_->setReadOnly(true);
  box_->setFocusPolicy(Qt::NoFocus);
  box_->setFont(ControlModeTheme::propertyValueStyle().font());
  box_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; color: %1; background: transparent; }")
                          .arg(argb(colors::kDisabled).name(QColor::HexArgb)));
  row->addWidget(box_, 0, Qt::AlignVCenter);
}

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
  return UvcPropertySliderStrategy(group).buildPropertySliders(camera, showRangeLabels, parent);
}

std::vector<QWidget*> IspPropertySliderFactory::createSliders(const CameraEntity& camera, IspPropertyGroup group,
                                                              bool showRangeLabels, QWidget* parent) {
  return IspPropertySliderStrategy(group).buildPropertySliders(camera, showRangeLabels, parent);
}

std::vector<QWidget*> DisabledPropertySliderFactory::createSliders(UvcPropertyGroup group, bool showRangeLabels,
                                                                   QWidget* parent) {
  return DisabledPropertySliderStrategy(group).buildPropertySliders(CameraEntity(CameraFields{}), showRangeLabels,
                                                                    parent);
}

std::vector<QWidget*> PropertySliderStrategy::buildPropertySliders(const CameraEntity& camera, bool showRangeLabels,
                                                                   QWidget* parent) const {
  std::vector<QWidget*> views;
  for (const PropertyType& type : propertyTypes()) {
    if (isPlaceholder()) {
      if (const auto* uvcType = std::get_if<UvcPropertyType>(&type)) {
        views.push_back(new DisabledPropertySlider(*uvcType, showRangeLabels, parent));
      }
    } else if (const auto* uvcType = std::get_if<UvcPropertyType>(&type)) {
      views.push_back(UnifiedPropertySlider::uvc(camera, *uvcType, showRangeLabels, parent));
    } else {
      views.push_back(UnifiedPropertySlider::isp(camera, std::get<IspPropertyType>(type), showRangeLabels, parent));
    }
  }
  return PropertySliderSpacing::apply(std::move(views), parent);
}

}  // namespace kv
