#include "presentation/screens/home_screen.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <string>

#include "core/platform/state/provider.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "presentation/providers/developer_mode_provider.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/screens/global_key_hook.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/content/content_area.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "presentation/widgets/window/custom_title_bar.h"

namespace kv {

namespace {

const char* const kTag = "HomeScreen";

std::shared_ptr<LayoutProvider> layoutHolder() { return ProviderContainer::root().read(layoutProvider); }

}  // namespace

HomeScreen::Hooks& HomeScreen::defaultHooks() {
  static Hooks hooks;
  return hooks;
}

HomeScreen::HomeScreen(QWidget* parent) : HomeScreen(defaultHooks(), parent) {}

HomeScreen::HomeScreen(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
  setObjectName("homeScreen");
  keyHook_ =
      new GlobalKeyHook([](const QString& key) { processDeveloperModeKey(ProviderContainer::root(), key); }, this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_ = new QWidget(this);
  header_->setObjectName("homeHeader");
  header_->setFixedHeight(kHeaderHeight);
  titleBar_ = new CustomTitleBar(header_);
  tabButtons_ = new TabButtons(
      currentTab_, [this](TabType tab) { onTabChanged(tab); }, header_);
  tabButtons_->move(kTabButtonsLeft, kTabButtonsTop);
  tabButtons_->raise();
  column->addWidget(header_);

  showContent();
  bindTheme(this, [this](const ThemeColors&) { update(); });
}

HomeScreen::~HomeScreen() = default;

bool HomeScreen::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest) scheduleWindowResizeCheck();
  return handled;
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  titleBar_->setGeometry(0, 0, width(), CustomTitleBar::kHeight);
  tabButtons_->adjustSize();
  scheduleWindowResizeCheck();
}

void HomeScreen::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), themeColors().primaryColor);
  if (!firstFrameShown_) {
    firstFrameShown_ = true;
    QTimer::singleShot(0, this, [this]() { onFirstFrame(); });
  }
}

void HomeScreen::onFirstFrame() {
  layoutHolder()->switchTab(currentTab_);
  Q_EMIT firstFramePainted();
  showCameraSelectionDialogIfNeeded();
}

void HomeScreen::showCameraSelectionDialogIfNeeded() {
  // The timer belongs to the screen: when the screen is gone, the selection is skipped.
  QTimer::singleShot(hooks_.cameraSelectionDelayMs, this, [this]() {
    if (hooks_.showCameraSelectionIfNeeded) hooks_.showCameraSelectionIfNeeded(this);
  });
}

void HomeScreen::scheduleWindowResizeCheck() {
  if (resizeCheckPending_) return;
  resizeCheckPending_ = true;
  QTimer::singleShot(0, this, [this]() {
    resizeCheckPending_ = false;
    layoutHolder()->handleWindowResize();
  });
}

void HomeScreen::onTabChanged(TabType tab) {
  if (currentTab_ == TabType::simulation && tab != TabType::simulation) {
    cleanupSimulationCameras();
  } else if (currentTab_ != TabType::simulation && tab == TabType::simulation) {
    restoreSimulationState();
  }
  const bool changed = currentTab_ != tab;
  currentTab_ = tab;
  tabButtons_->setCurrentTab(tab);
  if (changed) showContent();
  layoutHolder()->switchTab(tab);
}

void HomeScreen::cleanupSimulationCameras() {
  try {
    devLogInfo("Pausing simulation streaming for tab switch", kTag);
    const int streaming = hooks_.streamingSlotCount ? hooks_.streamingSlotCount() : 0;
    devLogInfo("Current state has " + std::to_string(streaming) + " streaming cameras", kTag);
    if (hooks_.pauseAllStreaming) hooks_.pauseAllStreaming();
    devLogInfo("Simulation streaming paused successfully", kTag);
  } catch (...) {
    devLogInfo("Error during simulation streaming pause: " + errorText(std::current_exception()), kTag);
  }
}

void HomeScreen::restoreSimulationState() {
  try {
    devLogInfo("Resuming simulation streaming for tab switch", kTag);
    const int withCameras = hooks_.slotsWithCamerasCount ? hooks_.slotsWithCamerasCount() : 0;
    devLogInfo("Current state has " + std::to_string(withCameras) + " cameras", kTag);
    if (hooks_.resumeAllStreaming) hooks_.resumeAllStreaming();
    devLogInfo("Simulation streaming resumed successfully", kTag);
  } catch (...) {
    devLogInfo("Error during simulation streaming resume: " + errorText(std::current_exception()), kTag);
  }
}

void HomeScreen::showContent() {
  // The content area follows the tab itself, so the preview and its stream outlive a tab change.
  if (auto* area = qobject_cast<ContentArea*>(content_)) {
    area->setTab(currentTab_);
    return;
  }
  QWidget* next = hooks_.createContent ? hooks_.createContent(currentTab_, this) : nullptr;
  if (!next) next = new ContentArea(currentTab_, this);
  auto* column = static_cast<QVBoxLayout*>(layout());
  if (content_) {
    delete column->replaceWidget(content_, next);
    content_->deleteLater();
  } else {
    column->addWidget(next, 1);
  }
  content_ = next;
}

}  // namespace kv
