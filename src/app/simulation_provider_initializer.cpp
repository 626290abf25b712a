/*
 * Shows a busy page first and swaps in the home screen once that page has been painted. An event
 * filter on the busy page notices its first paint and queues onFirstFrame, which runs the provider
 * hook, creates the home screen and makes it the current page. Slow set-up therefore starts with
 * something already on screen.
 */
#include "app/simulation_provider_initializer.h"

#include <QEvent>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "presentation/screens/home_screen.h"

namespace kv {

namespace {
const char* const kTag = "Main";
}  // namespace

SimulationProviderInitializer::Hooks& SimulationProviderInitializer::defaultHooks() {
  static Hooks hooks;
  return hooks;
}

SimulationProviderInitializer::SimulationProviderInitializer(QWidget* parent)
    : SimulationProviderInitializer(defaultHooks(), parent) {}

// The hooks are copied here, so later changes to defaultHooks() do not reach a page that already
// exists.
SimulationProviderInitializer::SimulationProviderInitializer(Hooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)) {
  setObjectName("simulationProviderInitializer");
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);

  busyPage_ = new QWidget(this);
  busyPage_->setObjectName("startupBusyPage");
  auto* centre = new QVBoxLayout(busyPage_);
  auto* progress = new QProgressBar(busyPage_);
  // A range of 0 to 0 makes QProgressBar show a moving busy indicator instead of a percentage.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedWidth(48);
  centre->addWidget(progress, 0, Qt::AlignCenter);
  stack_->addWidget(busyPage_);
  busyPage_->installEventFilter(this);
}

bool SimulationProviderInitializer::eventFilter(QObject* watched, QEvent* event) {
  // The filter runs before the page handles the paint, hence the zero timer. The flag keeps later
  // repaints from queuing a second home screen.
  if (watched == busyPage_ && event->type() == QEvent::Paint && !firstFrameSeen_) {
    firstFrameSeen_ = true;
    // After the frame in which the busy page was drawn.
    QTimer::singleShot(0, this, [this]() { onFirstFrame(); });
  }
  return QWidget::eventFilter(watched, event);
}

void SimulationProviderInitializer::onFirstFrame() {
  bool failed = false;
  try {
    if (hooks_.initializeProviders) hooks_.initializeProviders();
  } catch (...) {
    // A failure here is only logged: the home screen is still created, and initialized() is still
    // emitted.
    failed = true;
    devLogInfo("SimulationProviderInitializer: Error initializing providers: " + errorText(std::current_exception()),
               kTag);
  }
  isInitialized_ = true;
  home_ = hooks_.createHomeScreen ? hooks_.createHomeScreen(this) : new HomeScreen(this);
  stack_->addWidget(home_);
  stack_->setCurrentWidget(home_);
  if (!failed) devLogInfo("SimulationProviderInitializer: Providers initialized successfully", kTag);
  Q_EMIT initialized();
}

}  // namespace kv
