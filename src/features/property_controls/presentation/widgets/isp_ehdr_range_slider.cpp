#include "features/property_controls/presentation/widgets/isp_ehdr_range_slider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <optional>

#include "core/platform/async.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/utils/range_slider_rules.h"
#include "features/property_controls/presentation/utils/slider_value_rules.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/common/number_input_filter.h"
#include "presentation/widgets/common/range_slider.h"
#include "presentation/widgets/common/value_box_edit.h"

namespace kv {

namespace {

constexpr int kBoxWidth = 75;
constexpr int kBoxHeight = 45;
constexpr int kBoxSpaceHeight = 55;
constexpr int kTitleHeight = 55;
constexpr int kTitleGap = 16;
constexpr int kSliderTop = 8;
constexpr int kLabelPadding = 12;

QColor withAlpha(QRgb rgb, int alpha) {
  QColor c = argb(rgb);
  c.setAlpha(alpha);
  return c;
}

QString colorSheet(QRgb rgb) { return QStringLiteral("color: %1;").arg(argb(rgb).name(QColor::HexArgb)); }

QString boxSheet(bool enabled) {
  const QString border = argb(enabled ? colors::kText : colors::kDisabled).name(QColor::HexArgb);
  const QString text = argb(enabled ? colors::kText : colors::kDisabled).name(QColor::HexArgb);
  return QStringLiteral("QLineEdit { border: 1px solid %1; color: %2; background: transparent; }").arg(border, text);
}

RangeSlider::Config greySliderConfig(int lo, int hi, int start, int end, int step, int inactiveAlpha) {
  RangeSlider::Config config;
  config.min = lo;
  config.max = hi;
  config.start = start;
  config.end = end;
  config.step = step;
  config.activeTrack = argb(colors::kDisabled);
  config.inactiveTrack = withAlpha(colors::kDisabled, inactiveAlpha);
  config.thumb = argb(colors::kDisabled);
  return config;
}

// The holder of an ISP key, or none when it is of the other kind.
std::shared_ptr<IspPropertyNotifier> ispHolder(const CameraEntity& camera, IspPropertyType type) {
  return std::dynamic_pointer_cast<IspPropertyNotifier>(
      ProviderContainer::root().read(propertyProvider(ispKey(camera, type))));
}

}  // namespace

IspEhdrStaticRow::IspEhdrStaticRow(const QString& title, int end, Look look, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  title_ = new QLabel(title, this);
  title_->setFixedSize(look.titleBox);
  title_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  title_->setWordWrap(true);
  title_->setFont(ControlModeTheme::contentStyle().font());
  title_->setStyleSheet(colorSheet(colors::kDisabled));
  row->addWidget(title_, 0, Qt::AlignTop);
  row->addSpacing(kTitleGap);

  auto* section = new QWidget(this);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, kSliderTop, 0, 0);
  column->setSpacing(0);
  RangeSlider::Config config = greySliderConfig(1, end, 1, end, 1, look.inactiveAlpha);
  config.accessibleName = title + " range slider";
  slider_ = new RangeSlider(std::move(config), section);
  column->addWidget(slider_);
  if (look.showLabels) {
    auto* labels = new QWidget(section);
    auto* labelRow = new QHBoxLayout(labels);
    labelRow->setContentsMargins(kLabelPadding, 0, kLabelPadding, 0);
    const QString texts[2] = {QStringLiteral("1"), QString::number(end)};
    for (int i = 0; i < 2; ++i) {
      labels_[i] = new QLabel(texts[i], labels);
      labels_[i]->setFont(ControlModeTheme::contentStyle().withSize(12).font());
      labels_[i]->setStyleSheet(colorSheet(colors::kDisabled));
      labelRow->addWidget(labels_[i], 1, i == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    column->addWidget(labels);
  }
  row->addWidget(section, 1, Qt::AlignTop);
}

QStringList IspEhdrStaticRow::labelTexts() const {
  if (!labels_[0]) return {};
  return {labels_[0]->text(), labels_[1]->text()};
}

IspEhdrRangeSlider::IspEhdrRangeSlider(CameraEntity camera, IspPropertyType lowerType, IspPropertyType upperType,
                                       QString title, bool isEnabled, QWidget* parent)
    : PropertyRowFrame(parent),
      camera_(std::move(camera)),
      types_{lowerType, upperType},
      titleText_(std::move(title)),
      isEnabled_(isEnabled) {
  row_ = new QWidget(this);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  title_ = new QLabel(titleText_, row_);
  title_->setFixedSize(kControlNameTitleWidth, kTitleHeight);
  title_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  title_->setWordWrap(true);
  title_->setFont(ControlModeTheme::contentStyle().font());
  row->addWidget(title_, 0, Qt::AlignTop);
  row->addSpacing(kTitleGap);

  const auto makeBox = [this](int index) {
    auto* space = new QWidget(row_);
    space->setFixedHeight(kBoxSpaceHeight);
    auto* layout = new QVBoxLayout(space);
    layout->setContentsMargins(0, 0, 0, 0);
    boxes_[index] = new QLineEdit(space);
    boxes_[index]->setFixedSize(kBoxWidth, kBoxHeight);
    boxes_[index]->setAlignment(Qt::AlignCenter);
    boxes_[index]->setFont(ControlModeTheme::contentStyle().font());
    attachNumberInputFormatter(boxes_[index]);
    boxEdits_[index] = new ValueBoxEdit(
        boxes_[index], [this, index]() { applyTypedText(index); }, [this]() { refresh(); });
    layout->addWidget(boxes_[index], 0, Qt::AlignCenter);
    return space;
  };
  row->addWidget(makeBox(0), 0, Qt::AlignTop);

  auto* section = new QWidget(row_);
  auto* sectionColumn = new QVBoxLayout(section);
  sectionColumn->setContentsMargins(0, kSliderTop, 0, 0);
  sectionColumn->setSpacing(0);
  slider_ = new RangeSlider(RangeSlider::Config{}, section);
  sectionColumn->addWidget(slider_);
  auto* labels = new QWidget(section);
  auto* labelRow = new QHBoxLayout(labels);
  labelRow->setContentsMargins(kLabelPadding, 0, kLabelPadding, 0);
  for (int i = 0; i < 2; ++i) {
    rangeTexts_[i] = new QLabel(labels);
    rangeTexts_[i]->setFont(ControlModeTheme::contentStyle().withSize(12).font());
    labelRow->addWidget(rangeTexts_[i], 1, i == 0 ? Qt::AlignLeft : Qt::AlignRight);
  }
  sectionColumn->addWidget(labels);
  row->addWidget(section, 1, Qt::AlignTop);
  row->addWidget(makeBox(1), 0, Qt::AlignTop);
  addRow(row_);

  staticRow_ = new IspEhdrStaticRow(titleText_, IspEhdrStaticRow::endFor(lowerType), IspEhdrStaticRow::offLook(), this);
  addRow(staticRow_);

  auto& root = ProviderContainer::root();
  QPointer<IspEhdrRangeSlider> self(this);
  const auto refreshLater = [self]() {
    if (self) self->refresh();
  };
  subscriptions_.push_back(root.listen(selectedCameraProvider, refreshLater));
  for (IspPropertyType type : types_) {
    subscriptions_.push_back(root.listen(propertyProvider(ispKey(camera_, type)), refreshLater));
  }
  row_->hide();
  staticRow_->hide();
  refresh();
}

void IspEhdrRangeSlider::setRangeEnabled(bool isEnabled) {
  if (isEnabled_ == isEnabled) return;
  isEnabled_ = isEnabled;
  refresh();
}

bool IspEhdrRangeSlider::isRowShown() const { return !row_->isHidden(); }
bool IspEhdrRangeSlider::isStaticRowShown() const { return !staticRow_->isHidden(); }
QStringList IspEhdrRangeSlider::rangeLabelTexts() const { return {rangeTexts_[0]->text(), rangeTexts_[1]->text()}; }

void IspEhdrRangeSlider::refresh() {
  if (showCameraStatus(camera_.devicePath())) return;

  const auto lowerHolder = ispHolder(camera_, types_[0]);
  const auto upperHolder = ispHolder(camera_, types_[1]);
  if (!lowerHolder || !upperHolder) return showStatus({});
  const BasePropertyState lower = lowerHolder->state();
  const BasePropertyState upper = upperHolder->state();
  if (lower.isLoading || upper.isLoading) {
    // A re-read keeps a row already shown in place, with any drag or edit in it.
    const bool keepRow = !row_->isHidden() && lower.range && lower.property && upper.property;
    const bool keepStaticRow = !staticRow_->isHidden() && !lower.range && !isEnabled_;
    if (!keepRow && !keepStaticRow) return showStatus({});
  }
  if (!lower.range) {
    if (isEnabled_) return showStatus("Range not available");
    return showRow(staticRow_, {});
  }
  if (!lower.property || !upper.property) return showStatus("Values not available");
  const PropertyRangeEntity& range = *lower.range;
  if (!isUsableRange(range.min, range.max, range.step)) return showStatus("Invalid range configuration");
  if (lower.property->value() < 0 || upper.property->value() < 0) return showStatus("Invalid values");

  showValues(range.min, range.max, range.step, lower.property->value(), upper.property->value());
  for (int i = 0; i < 2; ++i) {
    const BasePropertyEntity& property = i == 0 ? *lower.property : *upper.property;
    const bool isAuto = property.mode() == PropertyMode::auto_;
    boxEdits_[i]->setAcceptsInput(isEnabled_ && !isAuto);
    if (!boxEdits_[i]->isEditing()) boxes_[i]->setText(QString::fromStdString(sliderBoxText(isAuto, property.value())));
  }
  // The first failure of the lower, then the upper property.
  showRow(row_, firstFailureMessage({&lower, &upper}));
}

void IspEhdrRangeSlider::showValues(int lo, int hi, int step, int lower, int upper) {
  const auto [shownLower, shownUpper] = shownLimits(lo, hi, lower, upper);
  RangeSlider::Config config;
  if (isEnabled_) {
    config.min = lo;
    config.max = hi;
    config.start = shownLower;
    config.end = shownUpper;
    config.step = step;
    config.activeTrack = argb(colors::kText);
    config.inactiveTrack = withAlpha(colors::kText, 50);
    config.thumb = argb(colors::kAccentOrange);
    QPointer<IspEhdrRangeSlider> self(this);
    config.onChanged = [self](double start, double end) {
      if (self) self->writeDragged(start, end);
    };
  } else {
    config = greySliderConfig(lo, hi, shownLower, shownUpper, step, 50);
  }
  config.accessibleName = titleText_ + " range slider";
  config.accessibleDescription = "Adjust minimum and maximum " + titleText_.toLower() + " values";
  slider_->setConfig(std::move(config));
  rangeTexts_[0]->setText(QString::number(lo));
  rangeTexts_[1]->setText(QString::number(hi));
  applyColors();
}

void IspEhdrRangeSlider::applyColors() {
  const QRgb text = isEnabled_ ? colors::kText : colors::kDisabled;
  title_->setStyleSheet(colorSheet(text));
  for (QLabel* label : rangeTexts_) label->setStyleSheet(colorSheet(text));
  for (QLineEdit* box : boxes_) box->setStyleSheet(boxSheet(isEnabled_));
}

void IspEhdrRangeSlider::writeDragged(double start, double end) {
  if (!isEnabled_) return;
  const auto lowerHolder = ispHolder(camera_, types_[0]);
  const auto upperHolder = ispHolder(camera_, types_[1]);
  if (!lowerHolder || !upperHolder) return;
  const std::optional<PropertyRangeEntity> range = lowerHolder->state().range;
  if (!range || !isUsableRange(range->min, range->max, range->step)) return;
  const auto [lower, upper] = draggedEqualableValues(start, end, range->min, range->max);
  spawn(lowerHolder->updateValue(lower));
  spawn(upperHolder->updateValue(upper));
}

void IspEhdrRangeSlider::applyTypedText(int box) {
  const std::optional<long long> typed = parseTypedInteger(boxes_[box]->text().toStdString());
  const auto lowerHolder = ispHolder(camera_, types_[0]);
  const auto upperHolder = ispHolder(camera_, types_[1]);
  std::optional<int> written;
  if (typed && lowerHolder && upperHolder && lowerHolder->state().range) {
    const int lo = lowerHolder->state().range->min;
    const int hi = lowerHolder->state().range->max;
    const std::optional<BasePropertyEntity>& lower = lowerHolder->state().property;
    const std::optional<BasePropertyEntity>& upper = upperHolder->state().property;
    if (box == 0) {
      written = typedEqualableLower(*typed, lo, hi, upper ? upper->value() : hi);
    } else {
      written = typedEqualableUpper(*typed, lo, hi, lower ? lower->value() : lo);
    }
  }
  if (written) {
    spawn((box == 0 ? lowerHolder : upperHolder)->updateValue(*written));
    if (*written != *typed) boxes_[box]->setText(QString::number(*written));
  } else {
    restoreBox(box);
  }
}

void IspEhdrRangeSlider::restoreBox(int box) {
  const auto holder = ispHolder(camera_, types_[box]);
  if (!holder || !holder->state().property) return;
  const BasePropertyEntity& property = *holder->state().property;
  boxes_[box]->setText(QString::fromStdString(sliderBoxText(property.mode() == PropertyMode::auto_, property.value())));
}

}  // namespace kv
