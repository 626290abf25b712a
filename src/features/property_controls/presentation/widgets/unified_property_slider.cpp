/*
 * Shows one camera property as a slider and a text box, and sends user input back to the
 * property's holder. The widgets are built once; after that, refresh reads the current state and
 * either replaces the row with a status text or passes the state to showValues. Slider moves and
 * typed text both end in write, which checks the state again before it starts an update.
 * Programmatic slider updates must keep the signals blocked, or showing a value would also write
 * it.
 */
#include "features/property_controls/presentation/widgets/unified_property_slider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "core/platform/async.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/property_controls/presentation/utils/slider_value_rules.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/common/focus_mark_ring.h"
#include "presentation/widgets/common/number_input_filter.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/value_box_edit.h"
#include "presentation/widgets/common/wheel_guard.h"

namespace kv {

namespace {

// What the row draws. A failed property without a usable range is drawn from its last values and
// takes no input.
struct RowValues {
  // rowValuesOf fills these fields by position, so their order must match its list; two swapped
  // integers would still compile.
  QString name;
  int value = 0;
  int min = 0;
  int max = 100;
  int step = 1;
  int defaultValue = 0;
  bool enabled = false;
  bool isAuto = false;
};

RowValues rowValuesOf(const UnifiedPropertyState& state) {
  return {QString::fromStdString(state.displayName()),
          state.value(),
          state.min(),
          state.max(),
          state.step(),
          state.defaultValue(),
          state.isEnabled(),
          state.isAuto()};
}

// The read-only form of a failed property without valid data.
RowValues disabledRowValuesOf(const UnifiedPropertyState& state) {
  // Keeps the last numbers but clears both flags: the controls are disabled, and the box text is
  // made as for a property that isn't automatic.
  RowValues values = rowValuesOf(state);
  values.enabled = false;
  values.isAuto = false;
  return values;
}

// Valid data alone isn't enough, since the minimum, maximum and step must also suit a slider.
// Showing, writing and typing all depend on this one test.
bool hasUsableRange(const UnifiedPropertyState& state) {
  return state.hasValidData() && isUsableRange(state.min(), state.max(), state.step());
}

// The HexArgb form puts alpha first, as in #ffff0000 for opaque red, so transparency survives in
// the style sheet.
QString hex(QRgb rgba) { return argb(rgba).name(QColor::HexArgb); }

QString sliderSheet(bool enabled) {
  const QColor inactive = QColor::fromRgba(colors::kText);
  // Each single arg call fills the lowest marker left, in all its places, so red, green and blue
  // go to %1 to %3 and the last call fills %4 and %5. The handle margin centres it on the groove:
  // (4 - 16) / 2 = -6.
  return QStringLiteral(
             "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: rgba(%1, %2, %3, 50); }"
             "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: %4; }"
             "QSlider::add-page:horizontal { height: 4px; border-radius: 2px; background: rgba(%1, %2, %3, 50); }"
             "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -6px 0; border-radius: 8px;"
             " background: %5; }")
      .arg(inactive.red())
      .arg(inactive.green())
      .arg(inactive.blue())
      .arg(hex(colors::kText), hex(enabled ? colors::kAccentOrange : colors::kDisabled));
}

QString valueBoxSheet(bool enabled) {
  const QString colour = hex(enabled ? colors::kText : colors::kDisabled);
  return QStringLiteral(
             "QLineEdit { border: 1px solid %1; color: %1; background: transparent;"
             " selection-background-color: rgba(255, 255, 255, 80); }")
      .arg(colour);
}

}  // namespace

UnifiedPropertySlider* UnifiedPropertySlider::uvc(const CameraEntity& camera, UvcPropertyType type,
                                                  bool showRangeLabels, QWidget* parent) {
  return new UnifiedPropertySlider(uvcKey(camera, type), showRangeLabels, parent);
}

UnifiedPropertySlider* UnifiedPropertySlider::isp(const CameraEntity& camera, IspPropertyType type,
                                                  bool showRangeLabels, QWidget* parent) {
  return new UnifiedPropertySlider(ispKey(camera, type), showRangeLabels, parent);
}

UnifiedPropertySlider::UnifiedPropertySlider(PropertyKey key, bool showRangeLabels, QWidget* parent)
    : PropertyRowFrame(parent), key_(std::move(key)), showRangeLabels_(showRangeLabels) {
  row_ = new QWidget(this);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kRowGap);
  name_ = new ElidedLabel({}, ControlModeTheme::contentStyle(), row_);
  name_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The name has the only stretch in the row, so it takes the width left over by the fixed slider
  // section and box.
  row->addWidget(name_, 1);

  auto* section = new QWidget(row_);
  section->setFixedWidth(kSliderWidth);
  auto* sectionColumn = new QVBoxLayout(section);
  sectionColumn->setContentsMargins(0, 0, 0, 0);
  sectionColumn->setSpacing(0);
  slider_ = new QSlider(Qt::Horizontal, section);
  slider_->setTickPosition(QSlider::NoTicks);
  slider_->setMinimumHeight(32);
  guardSliderWheel(slider_);
  new FocusMarkRing(slider_, [] { return argb(colors::kText); });
  sectionColumn->addWidget(slider_);
  rangeLabels_ = new QWidget(section);
  auto* labels = new QHBoxLayout(rangeLabels_);
  labels->setContentsMargins(12, 0, 12, 0);
  const Qt::Alignment alignments[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  for (int i = 0; i < 3; ++i) {
    rangeTexts_[i] = new QLabel(rangeLabels_);
    rangeTexts_[i]->setAlignment(alignments[i] | Qt::AlignVCenter);
    rangeTexts_[i]->setFont(ControlModeTheme::contentStyle().withSize(12).font());
    rangeTexts_[i]->setStyleSheet(QStringLiteral("color: %1;").arg(hex(colors::kText)));
    labels->addWidget(rangeTexts_[i], 1);
  }
  rangeLabels_->setVisible(showRangeLabels_);
  sectionColumn->addWidget(rangeLabels_);
  row->addWidget(section, 0, Qt::AlignVCenter);

  box_ = new QLineEdit(row_);
  box_->setFixedSize(kBoxWidth, kBoxHeight);
  box_->setAlignment(Qt::AlignCenter);
  box_->setFont(ControlModeTheme::contentStyle().font());
  attachNumberInputFormatter(box_);
  // The first callback sends the typed text, the second redraws the row from the current state.
  boxEdit_ = new ValueBoxEdit(
      box_, [this]() { applyTypedText(); }, [this]() { refresh(); });
  row->addWidget(box_, 0, Qt::AlignVCenter);
  addRow(row_);

  // Only the user's changes reach here: the row's own updates block the slider's signals.
  connect(slider_, &QSlider::valueChanged, this, [this](int value) { write(value); });

  auto& root = ProviderContainer::root();
  // Guards the listeners against running on a destroyed row.
  QPointer<UnifiedPropertySlider> self(this);
  const auto refreshLater = [self]() {
    if (self) self->refresh();
  };
  // The selected camera matters as well as the property, because refresh first checks whether this
  // row's device can be shown at all.
  cameraSubscription_ = root.listen(selectedCameraProvider, refreshLater);
  // The old and new values are ignored: refresh reads the state itself, so both subscriptions
  // share one path.
  stateSubscription_ = root.listen<std::optional<UnifiedPropertyState>>(
      unifiedPropertyStateProvider(key_),
      [refreshLater](const std::optional<UnifiedPropertyState>&, const std::optional<UnifiedPropertyState>&) {
        refreshLater();
      });
  refresh();
}

std::optional<UnifiedPropertyState> UnifiedPropertySlider::currentState() const {
  return ProviderContainer::root().read(unifiedPropertyStateProvider(key_));
}

// isHidden reports the row's own flag, so the answer doesn't depend on whether the window or a
// parent is visible.
bool UnifiedPropertySlider::isRowShown() const { return !row_->isHidden(); }
bool UnifiedPropertySlider::isEditing() const { return boxEdit_->isEditing(); }
QString UnifiedPropertySlider::rangeLabelText(int index) const {
  return rangeLabels_->isHidden() ? QString() : rangeTexts_[index]->text();
}

// The order of the checks decides which status wins: camera status, then a missing state, loading,
// unusable data, and only then the values.
void UnifiedPropertySlider::refresh() {
  if (showCameraStatus(key_.devicePath())) return;
  const std::optional<UnifiedPropertyState> state = currentState();
  if (!state) return showStatus("Invalid property type");
  // A re-read keeps a row already shown in place, with any drag or edit in it.
  if (state->isLoading() && (row_->isHidden() || !state->hasValidData())) return showStatus({});
  // A range the camera reports that no slider can use counts as no data.
  const bool rangeReported = state->state.range.has_value();
  // A failed property whose range was never reported passes this test and is drawn disabled from
  // its last values. A reported range that is unusable stops here, even when the property also
  // failed.
  if ((!state->failure() && !state->hasValidData()) || (rangeReported && !hasUsableRange(*state))) {
    return showStatus("No property data");
  }
  showValues(*state);
}

void UnifiedPropertySlider::showValues(const UnifiedPropertyState& state) {
  const RowValues values = hasUsableRange(state) ? rowValuesOf(state) : disabledRowValuesOf(state);
  name_->setText(values.name);
  {
    // Covers setRange too, which can move the value by itself: with the slider at 80, a new range
    // of 0 to 50 pulls it to 50 and would otherwise write 50 to the camera.
    const QSignalBlocker blocker(slider_);
    slider_->setRange(values.min, values.max);
    slider_->setSingleStep(values.step);
    // A page is a tenth of the range but at least one step: 0 to 255 gives 25, while 0 to 5 with
    // step 1 would give 0 and so uses 1.
    slider_->setPageStep(std::max(values.step, (values.max - values.min) / 10));
    // The clamp affects the slider alone; the box below gets the value as reported.
    slider_->setValue(std::clamp(values.value, values.min, values.max));
  }
  slider_->setEnabled(values.enabled);
  const QString sheet = sliderSheet(values.enabled);
  // Setting a style sheet makes Qt restyle the widget, so an unchanged one is skipped on these
  // frequent updates.
  if (slider_->styleSheet() != sheet) slider_->setStyleSheet(sheet);
  rangeTexts_[0]->setText(QString::number(values.min));
  rangeTexts_[1]->setText("Default: " + QString::number(values.defaultValue));
  rangeTexts_[2]->setText(QString::number(values.max));

  // In automatic mode the box refuses typing while the slider stays enabled.
  boxEdit_->setAcceptsInput(values.enabled && !values.isAuto);
  const QString boxStyle = valueBoxSheet(values.enabled);
  if (box_->styleSheet() != boxStyle) box_->setStyleSheet(boxStyle);
  // Text being typed is left alone when a state update arrives in the middle of an edit.
  if (!boxEdit_->isEditing()) box_->setText(QString::fromStdString(sliderBoxText(values.isAuto, values.value)));
  // A failed property shows its row from its last values; its failure text is not shown here.
  showRow(row_, {});
}

void UnifiedPropertySlider::write(int value) {
  const std::optional<UnifiedPropertyState> state = currentState();
  // Tested against the state at the time of the write, as the property may have changed since the
  // row was drawn.
  if (!state || !state->isEnabled() || !hasUsableRange(*state)) return;
  auto holder = ProviderContainer::root().read(propertyProvider(key_));
  // Only the UVC and ISP holders are written to; for another kind the change is dropped silently.
  if (std::dynamic_pointer_cast<UvcPropertyNotifier>(holder) ||
      std::dynamic_pointer_cast<IspPropertyNotifier>(holder)) {
    // The update runs on its own and nothing here waits for it; its outcome reaches the row
    // through the state subscription.
    spawn(holder->updateValue(value));
  }
}

void UnifiedPropertySlider::applyTypedText() {
  const QString typed = box_->text();
  const std::optional<UnifiedPropertyState> state = currentState();
  if (!state || !hasUsableRange(*state)) {
    restoreBox();
  } else if (const auto written = typedSliderValue(typed.toStdString(), state->min(), state->max())) {
    write(written->value);
    // The box must show the number that was sent: 300 clamped to a maximum of 255 is replaced by
    // 255.
    if (written->clamped) box_->setText(QString::number(written->value));
  } else {
    // Text that yields no value writes nothing and gives way to the current value.
    restoreBox();
  }
}

void UnifiedPropertySlider::restoreBox() {
  const std::optional<UnifiedPropertyState> state = currentState();
  // Without valid data there is no value to go back to, so the text stays. Otherwise it is
  // replaced even during an edit, unlike in showValues.
  if (!state || !state->hasValidData()) return;
  box_->setText(QString::fromStdString(sliderBoxText(state->isAuto(), state->value())));
}

}  // namespace kv
