#include "features/property_controls/presentation/widgets/exposure_time_control.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>

#include "core/platform/async.h"
#include "core/widgets/svg_helper.h"
#include "features/property_controls/presentation/providers/time_unit_provider.h"
#include "features/property_controls/presentation/utils/device_path_hash.h"
#include "features/property_controls/presentation/utils/exposure_time_text.h"
#include "features/property_controls/presentation/widgets/shared_time_unit_dropdown.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

namespace {

// A round, transparent + or - button that reports its press and its release (inside or not).
class StepButton : public QWidget {
 public:
  StepButton(bool plus, std::function<void()> onPress, std::function<void(bool inside)> onRelease, QWidget* parent)
      : QWidget(parent), plus_(plus), onPress_(std::move(onPress)), onRelease_(std::move(onRelease)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(plus ? QStringLiteral("Increase exposure time") : QStringLiteral("Decrease exposure time"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    if (isEnabled() && (pressed_ || underMouse())) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(themeColors().hoverColor, pressed_ ? 0.6 : 0.35));
      const double radius = std::min(width(), height()) / 2.0 - 1;
      painter.drawEllipse(centre, radius, radius);
    }
    painter.setPen(
        QPen(isEnabled() ? QColor(Qt::white) : QColor::fromRgba(colors::kDisabled), 2, Qt::SolidLine, Qt::RoundCap));
    constexpr double kHalf = 6;
    painter.drawLine(QPointF(centre.x() - kHalf, centre.y()), QPointF(centre.x() + kHalf, centre.y()));
    if (plus_) painter.drawLine(QPointF(centre.x(), centre.y() - kHalf), QPointF(centre.x(), centre.y() + kHalf));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
    onPress_();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    update();
    onRelease_(rect().contains(event->position().toPoint()));
  }
  void changeEvent(QEvent* event) override {
    // A button turned off mid-press ends the press (the control stops its hold).
    if (event->type() == QEvent::EnabledChange && !isEnabled() && pressed_) {
      pressed_ = false;
      onRelease_(false);
    }
    QWidget::changeEvent(event);
  }

 private:
  bool plus_;
  bool pressed_ = false;
  std::function<void()> onPress_;
  std::function<void(bool)> onRelease_;
};

QString fieldSheet() {
  return QStringLiteral(
             "QLineEdit { border: none; background: transparent; color: %1;"
             " selection-background-color: rgba(255, 255, 255, 80); }")
      .arg(argb(colors::kText).name(QColor::HexArgb));
}

}  // namespace

ExposureTimeControl::ExposureTimeControl(CameraEntity camera, QWidget* parent, ExposureHoldTiming timing,
                                         PeriodicTimerFactory timerFactory)
    : QWidget(parent), camera_(std::move(camera)), timing_(timing) {
  if (timing_.longPressMs <= 0) timing_.longPressMs = QGuiApplication::styleHints()->mousePressAndHoldInterval();
  if (!timerFactory) timerFactory = &makeQtPeriodicTimer;
  pressTimer_ = timerFactory();
  repeatTimer_ = timerFactory();

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* label = new QLabel(QStringLiteral("Duration"), this);
  label->setFixedWidth(kLabelWidth);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setFont(ControlModeTheme::contentStyle().font());
  label->setStyleSheet(QStringLiteral("color: %1;").arg(argb(colors::kText).name(QColor::HexArgb)));
  row->addWidget(label);
  row->addSpacing(16);

  auto* container = new QFrame(this);
  container->setObjectName(QStringLiteral("exposureTimeContainer"));
  container->setFixedSize(kContainerWidth, kContainerHeight);
  container->setStyleSheet(QStringLiteral("#exposureTimeContainer { border: 1px solid %1; }")
                               .arg(argb(colors::kText).name(QColor::HexArgb)));
  auto* inner = new QHBoxLayout(container);
  inner->setContentsMargins(1, 1, 1, 1);
  inner->setSpacing(0);
  auto* entry = new QWidget(container);
  auto* entryRow = new QHBoxLayout(entry);
  entryRow->setContentsMargins(8, 4, 8, 4);
  entryRow->setSpacing(0);
  spinner_ = new SvgLoadingIndicator(entry);
  spinner_->setFixedSize(16, 16);
  entryRow->addWidget(spinner_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  field_ = new QLineEdit(entry);
  field_->setFont(ControlModeTheme::propertyValueStyle().font());
  field_->setStyleSheet(fieldSheet());
  field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  field_->installEventFilter(this);
  entryRow->addWidget(field_, 1);
  inner->addWidget(entry, 1);
  for (int i = 0; i < 2; ++i) {
    const int direction = i == 0 ? 1 : -1;
    buttons_[i] = new StepButton(
        i == 0, [this, direction]() { pressStarted(direction); }, [this](bool inside) { pressEnded(inside); },
        container);
    buttons_[i]->setFixedWidth(kButtonWidth);
    inner->addWidget(buttons_[i]);
  }
  row->addWidget(container);
  row->addSpacing(16);
  dropdown_ = new SharedTimeUnitDropdown(
      "exposure_time_control_" + QString::fromStdString(devicePathHash(camera_.devicePath())), 75, 45, 90, this);
  row->addWidget(dropdown_);
  row->addStretch(1);

  connect(field_, &QLineEdit::textEdited, this, [this]() { editing_ = true; });
  connect(field_, &QLineEdit::returnPressed, this, [this]() { applySubmittedText(); });
  // Leaving the box ends the edit; only Enter applies the text.
  connect(field_, &QLineEdit::editingFinished, this, [this]() {
    if (!editing_) return;
    editing_ = false;
    refresh();
  });

  auto& root = ProviderContainer::root();
  QPointer<ExposureTimeControl> self(this);
  const auto refreshLater = [self]() {
    if (self) self->refresh();
  };
  unitSubscription_ = root.listen(timeUnitProvider, refreshLater);
  stateSubscription_ = root.listen(propertyProvider(ispKey(camera_, IspPropertyType::exposureTime)), refreshLater);
  bindTheme(this, [this](const ThemeColors&) {
    for (QWidget* button : buttons_) button->update();
  });
  refresh();
}

ExposureTimeControl::~ExposureTimeControl() { stopHold(); }

bool ExposureTimeControl::isLoadingShown() const { return !spinner_->isHidden(); }

std::optional<BasePropertyState> ExposureTimeControl::currentState() const {
  auto holder = std::dynamic_pointer_cast<IspPropertyNotifier>(
      ProviderContainer::root().read(propertyProvider(ispKey(camera_, IspPropertyType::exposureTime))));
  if (!holder) return std::nullopt;
  return holder->state();
}

void ExposureTimeControl::refresh() {
  const std::optional<BasePropertyState> state = currentState();
  const TimeUnit unit = ProviderContainer::root().read(timeUnitProvider)->state();
  const bool loading = state && state->isLoading;
  usable_ = state && !state->isLoading && state->property.has_value();
  // A re-read keeps a box that is being edited (and its text) on screen.
  const bool keepField = loading && editing_ && state->property.has_value();
  spinner_->setVisible(loading && !keepField);
  field_->setVisible(!loading || keepField);
  field_->setEnabled(usable_ || keepField);
  for (QWidget* button : buttons_) button->setEnabled(usable_);
  if (!usable_) stopHold();
  if (!editing_) {
    const std::optional<int> value =
        state && state->property ? std::optional<int>(state->property->value()) : std::nullopt;
    field_->setText(QString::fromStdString(exposureDisplayText(value, unit)));
  }
}

void ExposureTimeControl::applySubmittedText() {
  editing_ = false;
  const std::optional<BasePropertyState> state = currentState();
  if (!state || !state->property || !state->range) {
    showError(QStringLiteral("Property not available"));
    refresh();
    return;
  }
  const TimeUnit unit = ProviderContainer::root().read(timeUnitProvider)->state();
  const ExposureEntry entry =
      parseExposureEntry(field_->text().toStdString(), unit, state->range->min, state->range->max);
  if (entry.valueUs) {
    write(*entry.valueUs);
  } else {
    showError(QString::fromStdString(entry.error));
  }
  refresh();
}

void ExposureTimeControl::write(int valueUs) {
  auto holder = std::dynamic_pointer_cast<IspPropertyNotifier>(
      ProviderContainer::root().read(propertyProvider(ispKey(camera_, IspPropertyType::exposureTime))));
  if (holder) spawn(holder->updateValue(valueUs));
}

void ExposureTimeControl::showError(const QString& message) {
  if (isVisible()) SnackbarService::showError(this, message, SnackBarBehavior::floating);
}

void ExposureTimeControl::tap(int direction) {
  const std::optional<BasePropertyState> state = currentState();
  if (!usable_ || !state || !state->property) return;
  if (!state->range) return showError(QStringLiteral("Property not available"));
  const TimeUnit unit = ProviderContainer::root().read(timeUnitProvider)->state();
  const std::optional<int> next =
      steppedExposure(state->property->value(), direction, exposureStepUs(unit), state->range->min, state->range->max);
  if (next) write(*next);
}

void ExposureTimeControl::pressStarted(int direction) {
  stopHold();
  if (!usable_) return;
  pressDirection_ = direction;
  QPointer<ExposureTimeControl> self(this);
  pressTimer_->start(timing_.longPressMs, [self]() {
    if (self) self->holdStarted();
  });
}

void ExposureTimeControl::pressEnded(bool inside) {
  const bool wasTap = pressDirection_ != 0 && pressTimer_->isActive();
  const int direction = pressDirection_;
  stopHold();
  // A release after a hold adds no step of its own.
  if (wasTap && inside) tap(direction);
}

void ExposureTimeControl::holdStarted() {
  pressTimer_->stop();
  const std::optional<BasePropertyState> state = currentState();
  if (!usable_ || !state || !state->property || pressDirection_ == 0) return stopHold();
  if (!state->range) {
    stopHold();
    return showError(QStringLiteral("Property not available"));
  }
  // The hold keeps the step of the unit it began in.
  holdStepUs_ = exposureStepUs(ProviderContainer::root().read(timeUnitProvider)->state());
  const std::optional<int> next =
      steppedExposure(state->property->value(), pressDirection_, holdStepUs_, state->range->min, state->range->max);
  if (!next) return stopHold();
  write(*next);
  if (*next == state->range->min || *next == state->range->max) return stopHold();
  runningUs_ = *next;
  QPointer<ExposureTimeControl> self(this);
  repeatTimer_->start(timing_.repeatMs, [self]() {
    if (self) self->holdTick();
  });
}

void ExposureTimeControl::holdTick() {
  const std::optional<BasePropertyState> state = currentState();
  if (!runningUs_ || !state || !state->range) return stopHold();
  const std::optional<int> next =
      steppedExposure(*runningUs_, pressDirection_, holdStepUs_, state->range->min, state->range->max);
  if (!next) return stopHold();
  write(*next);
  // A hold ends at the limit it reached.
  if (*next == state->range->min || *next == state->range->max) return stopHold();
  runningUs_ = *next;
}

void ExposureTimeControl::stopHold() {
  if (pressTimer_) pressTimer_->stop();
  if (repeatTimer_) repeatTimer_->stop();
  pressDirection_ = 0;
  runningUs_.reset();
}

bool ExposureTimeControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::MouseButtonPress && usable_) editing_ = true;
  return QWidget::eventFilter(watched, event);
}

void ExposureTimeControl::hideEvent(QHideEvent* event) {
  stopHold();
  QWidget::hideEvent(event);
}

}  // namespace kv
