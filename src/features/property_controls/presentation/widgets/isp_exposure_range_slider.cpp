/*
 * Edits the minimum and maximum exposure time of a camera with a two-thumb slider and a text box
 * on either side. The slider's bounds come from the exposureTime range, while its thumbs and the
 * boxes come from two separate limit properties. A change in any of these or in the selected
 * camera runs refresh(), which shows either the row or a status. Drags go through writeDragged()
 * and typed text through applyTypedText(). Both read the states afresh and write through the
 * notifiers.
 */
#include "features/property_controls/presentation/widgets/isp_exposure_range_slider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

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

// Index 0 is the lower limit and 1 the upper one. ExposureStates::limits, boxes_, boxEdits_ and
// rangeTexts_ use the same order, so one index addresses a limit everywhere.
constexpr IspPropertyType kLimitTypes[2] = {IspPropertyType::exposureMinTime, IspPropertyType::exposureMaxTime};

// The ISP states of the range and the two limits; none while one is missing or of the other kind.
struct ExposureStates {
  BasePropertyState time;
  BasePropertyState limits[2];
};

// Takes copies of the three states, so a caller works on one snapshot even if a notifier changes
// meanwhile. The result is all or nothing, which lets callers check it once.
std::optional<ExposureStates> statesOf(const CameraEntity& camera) {
  auto& root = ProviderContainer::root();
  const auto stateOf = [&](IspPropertyType type) -> std::optional<BasePropertyState> {
    auto holder = std::dynamic_pointer_cast<IspPropertyNotifier>(root.read(propertyProvider(ispKey(camera, type))));
    if (!holder) return std::nullopt;
    return holder->state();
  };
  const auto time = stateOf(IspPropertyType::exposureTime);
  const auto lower = stateOf(kLimitTypes[0]);
  const auto upper = stateOf(kLimitTypes[1]);
  if (!time || !lower || !upper) return std::nullopt;
  return ExposureStates{*time, {*lower, *upper}};
}

QString boxSheet() {
  return QStringLiteral("QLineEdit { border: 1px solid %1; color: %1; background: transparent; }")
      .arg(argb(colors::kText).name(QColor::HexArgb));
}

}  // namespace

IspExposureRangeSlider::IspExposureRangeSlider(CameraEntity camera, QWidget* parent)
    : PropertyRowFrame(parent), camera_(std::move(camera)) {
  row_ = new QWidget(this);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* name = new QLabel(QStringLiteral("Duration"), row_);
  name->setFixedSize(65, 65);
  name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  name->setFont(ControlModeTheme::contentStyle().font());
  name->setStyleSheet(QStringLiteral("color: %1;").arg(argb(colors::kText).name(QColor::HexArgb)));
  row->addWidget(name, 0, Qt::AlignTop);
  row->addSpacing(16);

  // Fills boxes_[index] and boxEdits_[index] as a side effect and returns the surrounding space
  // for the row. It runs for both indexes before refresh(), which uses those pointers unchecked.
  const auto makeBox = [this](int index) {
    auto* space = new QWidget(row_);
    space->setFixedHeight(70);
    auto* layout = new QVBoxLayout(space);
    layout->setContentsMargins(0, 0, 0, 0);
    boxes_[index] = new QLineEdit(space);
    boxes_[index]->setFixedSize(75, 45);
    boxes_[index]->setAlignment(Qt::AlignCenter);
    boxes_[index]->setFont(ControlModeTheme::contentStyle().font());
    boxes_[index]->setStyleSheet(boxSheet());
    attachNumberInputFormatter(boxes_[index]);
    // The edit helper gets two callbacks: the first applies the typed text of this box, the second
    // redraws the row from the notifiers.
    boxEdits_[index] = new ValueBoxEdit(
        boxes_[index], [this, index]() { applyTypedText(index); }, [this]() { refresh(); });
    layout->addWidget(boxes_[index], 0, Qt::AlignCenter);
    return space;
  };
  row->addWidget(makeBox(0), 0, Qt::AlignTop);

  auto* section = new QWidget(row_);
  auto* sectionColumn = new QVBoxLayout(section);
  sectionColumn->setContentsMargins(0, 8, 0, 0);
  sectionColumn->setSpacing(0);
  // A default configuration is enough here, because refresh() sets the real bounds before it shows
  // the row.
  RangeSlider::Config config;
  slider_ = new RangeSlider(config, section);
  sectionColumn->addWidget(slider_);
  auto* labels = new QWidget(section);
  auto* labelRow = new QHBoxLayout(labels);
  labelRow->setContentsMargins(12, 0, 12, 0);
  for (int i = 0; i < 2; ++i) {
    rangeTexts_[i] = new QLabel(labels);
    rangeTexts_[i]->setFont(ControlModeTheme::contentStyle().withSize(12).font());
    rangeTexts_[i]->setStyleSheet(QStringLiteral("color: %1;").arg(argb(colors::kText).name(QColor::HexArgb)));
    labelRow->addWidget(rangeTexts_[i], 1, i == 0 ? Qt::AlignLeft : Qt::AlignRight);
  }
  sectionColumn->addWidget(labels);
  row->addWidget(section, 1, Qt::AlignTop);
  row->addWidget(makeBox(1), 0, Qt::AlignTop);
  addRow(row_);

  auto& root = ProviderContainer::root();
  QPointer<IspExposureRangeSlider> self(this);
  // One callback serves all four subscriptions, since refresh() reads every state itself and need
  // not know which one changed.
  const auto refreshLater = [self]() {
    if (self) self->refresh();
  };
  subscriptions_.push_back(root.listen(selectedCameraProvider, refreshLater));
  for (IspPropertyType type : {IspPropertyType::exposureTime, kLimitTypes[0], kLimitTypes[1]}) {
    subscriptions_.push_back(root.listen(propertyProvider(ispKey(camera_, type)), refreshLater));
  }
  refresh();
}

bool IspExposureRangeSlider::isRowShown() const { return !row_->isHidden(); }

// The checks run from the general to the specific, and the first that applies ends the refresh
// with a status. The values are dereferenced only after their presence has been checked, so the
// order of these returns matters.
void IspExposureRangeSlider::refresh() {
  if (showCameraStatus(camera_.devicePath())) return;
  const std::optional<ExposureStates> states = statesOf(camera_);
  if (!states) return showStatus({});
  const bool loading = states->time.isLoading || states->limits[0].isLoading || states->limits[1].isLoading;
  // A re-read keeps a row already shown in place, with any drag or edit in it.
  const bool hasData = states->time.range && states->limits[0].property && states->limits[1].property;
  // While loading, the row survives only if it is already visible and complete. A first load,
  // where the row is hidden, and a reload that has lost a limit both show an empty status instead.
  // When loading has ended, the checks below name what is absent.
  if (loading && (row_->isHidden() || !hasData)) return showStatus({});
  if (!states->time.range) return showStatus("Exposure time range not available");
  if (!states->limits[0].property || !states->limits[1].property) {
    return showStatus("Exposure min/max values not available");
  }
  const PropertyRangeEntity& range = *states->time.range;
  // An unusable range must stop here, before its bounds and step reach the slider.
  if (!isUsableRange(range.min, range.max, range.step)) return showStatus("Invalid exposure time range configuration");
  const int lower = states->limits[0].property->value();
  const int upper = states->limits[1].property->value();
  // One negative limit is enough to reject the pair. Zero is accepted.
  if (lower < 0 || upper < 0) return showStatus("Invalid exposure min/max values");

  // The slider gets the pair that shownLimits() derives from the range, while the boxes below
  // print each limit's own value.
  const auto [shownLower, shownUpper] = shownLimits(range.min, range.max, lower, upper);
  RangeSlider::Config config;
  config.min = range.min;
  config.max = range.max;
  config.start = shownLower;
  config.end = shownUpper;
  config.step = range.step;
  config.activeTrack = argb(colors::kText);
  // The inactive track is the text colour with alpha 50 of 255, about 20 percent opaque.
  config.inactiveTrack = QColor(argb(colors::kText).red(), argb(colors::kText).green(), argb(colors::kText).blue(), 50);
  config.thumb = argb(colors::kAccentOrange);
  config.accessibleName = QStringLiteral("Exposure time range slider");
  config.accessibleDescription = QStringLiteral("Adjust minimum and maximum exposure time values");
  QPointer<IspExposureRangeSlider> self(this);
  config.onChanged = [self](double start, double end) {
    if (self) self->writeDragged(start, end);
  };
  slider_->setConfig(std::move(config));
  rangeTexts_[0]->setText(QString::number(range.min));
  rangeTexts_[1]->setText(QString::number(range.max));

  for (int i = 0; i < 2; ++i) {
    const BasePropertyEntity& limit = *states->limits[i].property;
    // A limit in automatic mode refuses typing, and its box text is chosen by sliderBoxText() from
    // that flag. The two limits are judged separately, so one box can accept input while the other
    // does not.
    const bool isAuto = limit.mode() == PropertyMode::auto_;
    boxEdits_[i]->setAcceptsInput(!isAuto);
    // Text being typed is left alone. Otherwise a notification arriving in the middle of an edit
    // would overwrite it.
    if (!boxEdits_[i]->isEditing()) boxes_[i]->setText(QString::fromStdString(sliderBoxText(isAuto, limit.value())));
  }
  // The first failure among the range and the two limits.
  showRow(row_, firstFailureMessage({&states->time, &states->limits[0], &states->limits[1]}));
}

// Runs on each slider change and writes both limits, even if one thumb moved. The range is read
// again here, because the states may have changed since the slider was configured.
void IspExposureRangeSlider::writeDragged(double start, double end) {
  const std::optional<ExposureStates> states = statesOf(camera_);
  if (!states || !states->time.range) return;
  const PropertyRangeEntity& range = *states->time.range;
  if (!isUsableRange(range.min, range.max, range.step)) return;
  const auto [lower, upper] = draggedLimits(start, end, range.min, range.max);
  auto& root = ProviderContainer::root();
  const int values[2] = {lower, upper};
  // The lower limit is handed over before the upper one. Each has its own notifier, and if one is
  // absent the other is still written.
  for (int i = 0; i < 2; ++i) {
    auto holder =
        std::dynamic_pointer_cast<IspPropertyNotifier>(root.read(propertyProvider(ispKey(camera_, kLimitTypes[i]))));
    if (holder) spawn(holder->updateValue(values[i]));
  }
}

// Ends in one of two ways: a limit is written, or the box goes back to the stored value. The other
// limit takes part in the calculation but is not written.
void IspExposureRangeSlider::applyTypedText(int box) {
  // The parsed number is a long long, so one beyond the range of int still reaches the limit rules
  // unshortened.
  const std::optional<long long> typed = parseTypedInteger(boxes_[box]->text().toStdString());
  const std::optional<ExposureStates> states = statesOf(camera_);
  // Stays empty when the text is not an integer or the range is unknown, which leads to
  // restoreBox() below.
  std::optional<int> written;
  if (typed && states && states->time.range) {
    const int lo = states->time.range->min;
    const int hi = states->time.range->max;
    if (box == 0) {
      // If the other limit has no value yet, the end of the range takes its place: hi when the
      // lower limit is typed, lo when the upper one is.
      const int currentUpper = states->limits[1].property ? states->limits[1].property->value() : hi;
      written = typedLowerLimit(*typed, lo, hi, currentUpper);
    } else {
      const int currentLower = states->limits[0].property ? states->limits[0].property->value() : lo;
      written = typedUpperLimit(*typed, lo, hi, currentLower);
    }
  }
  auto holder = std::dynamic_pointer_cast<IspPropertyNotifier>(
      ProviderContainer::root().read(propertyProvider(ispKey(camera_, kLimitTypes[box]))));
  if (written && holder) {
    spawn(holder->updateValue(*written));
    // The box still holds the typed text, so it is corrected when the rules gave another number.
    // If 900 is typed and 400 comes back, 400 is written and the box changes to 400.
    if (*written != *typed) boxes_[box]->setText(QString::number(*written));
  } else {
    restoreBox(box);
  }
}

// Formats the stored limit the same way as refresh(), so a rejected entry leaves no trace. Without
// a stored value the box keeps its text.
void IspExposureRangeSlider::restoreBox(int box) {
  const std::optional<ExposureStates> states = statesOf(camera_);
  if (!states || !states->limits[box].property) return;
  const BasePropertyEntity& limit = *states->limits[box].property;
  boxes_[box]->setText(QString::fromStdString(sliderBoxText(limit.mode() == PropertyMode::auto_, limit.value())));
}

}  // namespace kv
