#include "features/capture_tools/presentation/widgets/recording_button.h"

#include <QHBoxLayout>
#include <QPointer>

#include "core/platform/async.h"
#include "features/capture_tools/presentation/providers/capture_camera_source.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/buttons/interactive_button.h"

namespace kv {

RecordingTimer::RecordingTimer(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("recordingTimer"));
  setAlignment(Qt::AlignCenter);
  setContentsMargins(8, 4, 8, 4);
  setStyleSheet(QStringLiteral("QLabel { color: #F44336; font-weight: bold; }"));
  setRecordingState(VideoRecordingAsyncState::loading());
}

void RecordingTimer::setRecordingState(const VideoRecordingAsyncState& state) {
  if (state.hasData() && (state.value().isRecording() || state.value().isStarting())) {
    setText(QStringLiteral("REC ") + QString::fromStdString(state.value().formattedDuration()));
    setVisible(true);
  } else {
    setText(QString());
    setVisible(false);
  }
}

RecordingButton::RecordingButton(QWidget* parent) : QWidget(parent), source_(CaptureCameraSource::current()) {
  auto& container = ProviderContainer::root();
  notifier_ = container.read(videoRecordingProvider);

  ActionButtonConfig config;
  config.svgName = QStringLiteral("hourglass");
  config.iconSize = 50;
  config.isBackgroundTransparent = true;
  config.isCircular = true;
  config.isDisabled = true;
  hourglass_ = new ActionButton(config, this);
  hourglass_->setObjectName(QStringLiteral("recordingHourglass"));

  ButtonFactory::ToggleOptions options;
  options.iconSize = 50;
  toggle_ = ButtonFactory::createSvgToggleButton(false, QStringLiteral("record-icon"), nullptr,
                                                 QStringLiteral("recording"), options, this);
  toggle_->setObjectName(QStringLiteral("recordingToggle"));

  gap_ = new QWidget(this);
  gap_->setFixedWidth(8);
  timer_ = new RecordingTimer(this);
  // The elapsed time has its place kept while hidden, so the button does not move when it shows.
  timer_->ensurePolished();
  timer_->setMinimumWidth(timer_->fontMetrics().horizontalAdvance(QStringLiteral("REC 00:00:00")) +
                          timer_->contentsMargins().left() + timer_->contentsMargins().right());
  for (QWidget* kept : {gap_, static_cast<QWidget*>(timer_)}) {
    QSizePolicy policy = kept->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    kept->setSizePolicy(policy);
  }

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(hourglass_);
  layout->addWidget(toggle_);
  layout->addWidget(gap_);
  layout->addWidget(timer_);

  QPointer<RecordingButton> self(this);
  auto refreshLater = [self] {
    if (self) self->refresh();
  };
  recordingSubscription_ = container.listen(videoRecordingProvider, refreshLater);
  cameraWatch_ = source_->watchCamera(refreshLater);
  streamWatch_ = source_->watchStreamingFlags(refreshLater);
  refresh();
}

RecordingButton::~RecordingButton() = default;

bool RecordingButton::isCameraReady() const { return source_->isCameraReady(); }

int RecordingButton::timeSpaceWidth() const { return gap_->minimumWidth() + timer_->minimumWidth(); }

void RecordingButton::onToggled(bool selected) {
  auto notifier = notifier_;
  if (!notifier) return;
  if (selected) {
    spawn(notifier->startRecording());
  } else {
    spawn(notifier->stopRecording());
  }
  // The toggle shows the state, not the press: a refused start leaves it unselected.
  refresh();
}

void RecordingButton::refresh() {
  const VideoRecordingAsyncState state = notifier_ ? notifier_->state() : VideoRecordingAsyncState::loading();
  const bool loading = state.isLoading();
  const bool starting = state.hasData() && state.value().isStarting();
  // A recording that starts shows as one that runs, and takes no click until it does.
  const bool recording = starting || (state.hasData() && state.value().isRecording());
  const bool ready = isCameraReady();
  hourglass_->setVisible(loading);
  toggle_->setVisible(!loading);
  // Puts the toggle's selection to the state's, whatever the last press did.
  toggle_->setInitialState(!recording);
  toggle_->setInitialState(recording);
  toggle_->setIsDisabled(!ready || starting);
  if (ready && !starting) {
    QPointer<RecordingButton> self(this);
    toggle_->setOnToggle([self](bool selected) {
      if (self) self->onToggled(selected);
    });
  } else {
    toggle_->setOnToggle(nullptr);
  }
  timer_->setRecordingState(state);
  gap_->setVisible(timer_->isVisible());
}

}  // namespace kv
