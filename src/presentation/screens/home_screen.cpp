/*
 * Lays out the header over the current tab's content and keeps the keyboard focus, the stream
 * state and the layout holder in step with the tab. The first paint queues onFirstFrame, which
 * reports the tab, places the keyboard, emits firstFramePainted and then starts the camera
 * selection timer. A tab button leads to onTabChanged, which pauses or resumes the streams before
 * it swaps the content. Tab presses and lost focus both go through tabChain and giveKeyboard. Work
 * that must wait for the current event to finish is queued with zero-length timers tied to the
 * screen.
 */
#include "presentation/screens/home_screen.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <string>

#include "core/platform/state/provider.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "presentation/providers/developer_mode_provider.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/screens/global_key_hook.h"
#include "presentation/widgets/common/focus_mark_ring.h"
#include "presentation/widgets/common/screen_order.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/content/content_area.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "presentation/widgets/window/custom_title_bar.h"

namespace kv {

namespace {

const char* const kTag = "HomeScreen";

std::shared_ptr<LayoutProvider> layoutHolder() { return ProviderContainer::root().read(layoutProvider); }

// Scrolls `scroll` so that `stop` and the focus mark around it show whole; a stop taller than the
// view shows its top.
void scrollIntoView(QScrollArea* scroll, QWidget* stop) {
  // The area's own scroll bars are its children but lie outside its inner widget. mapTo below
  // needs a real ancestor, so such stops are left alone.
  QWidget* inside = scroll->widget();
  if (!inside || !inside->isAncestorOf(stop)) return;
  const int reach = FocusMarkRing::kReach;
  // Clipped to the inner widget, since the mark of a stop at its very edge would reach past what
  // can be scrolled to: with a reach of 3, a stop at top 0 would start at -3.
  const QRect area =
      QRect(stop->mapTo(inside, QPoint(0, 0)), stop->size()).adjusted(-reach, -reach, reach, reach) & inside->rect();
  // Both ends are inclusive, hence the ones. With a view of 100 at value 0, a stop from 150 to 179
  // ends beyond 99, so the bar moves to 179 - 100 + 1 = 80 and the view shows 80 to 179. A stop
  // that already fits moves nothing.
  const auto show = [](QScrollBar* bar, int start, int end, int view) {
    if (end - start + 1 > view || start < bar->value()) {
      bar->setValue(start);
    } else if (end > bar->value() + view - 1) {
      bar->setValue(end - view + 1);
    }
  };
  show(scroll->verticalScrollBar(), area.top(), area.bottom(), scroll->viewport()->height());
  show(scroll->horizontalScrollBar(), area.left(), area.right(), scroll->viewport()->width());
}

}  // namespace

// Returned by reference so that the application can fill it in. Each screen copies it when
// constructed, so later changes do not reach a screen that already exists.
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
  // The header has no layout: the tab buttons are placed by hand and raised, because the title bar
  // spans the full width beneath them.
  tabButtons_->move(kTabButtonsLeft, kTabButtonsTop);
  tabButtons_->raise();
  column->addWidget(header_);

  // Needs the column with the header already in it, as the first content is appended below.
  showContent();
  bindTheme(this, [this](const ThemeColors&) { update(); });
  // A closing dialog whose control has gone leaves the keyboard on the window itself, where no
  // mark shows it: it goes on in the content.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (!now || now != window()) return;
    // Checked again on the next turn of the event loop, because the focus may have moved on to a
    // control by then.
    QTimer::singleShot(0, this, [this] {
      if (QApplication::focusWidget() == window()) keepKeyboardInContent();
    });
  });
}

HomeScreen::~HomeScreen() = default;

bool HomeScreen::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest) scheduleWindowResizeCheck();
  return handled;
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Placed by hand, as no layout manages the title bar's width.
  titleBar_->setGeometry(0, 0, width(), CustomTitleBar::kHeight);
  tabButtons_->adjustSize();
  scheduleWindowResizeCheck();
}

void HomeScreen::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), themeColors().primaryColor);
  // The flag is set before queuing, so later paints queue nothing. The timer lets this paint
  // finish before focus moves or listeners run.
  if (!firstFrameShown_) {
    firstFrameShown_ = true;
    QTimer::singleShot(0, this, [this]() { onFirstFrame(); });
  }
}

std::vector<QWidget*> HomeScreen::tabChain() const {
  // Each group in the window's own focus order.
  std::vector<QWidget*> tabs;
  std::vector<QWidget*> content;
  std::vector<QWidget*> header;
  QWidget* top = window();
  // The focus chain is a ring through the whole window, so the walk ends when it comes back to the
  // window.
  for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
    // A control with a focus proxy hands the focus on, so it is no stop itself. isVisible is also
    // false while a parent is hidden, which leaves the chain empty before the screen is shown.
    if (!isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || w->focusProxy()) continue;
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    auto& group = tabButtons_->isAncestorOf(w) ? tabs : content_ && content_->isAncestorOf(w) ? content : header;
    if (std::find(group.begin(), group.end(), w) == group.end()) group.push_back(w);
  }
  // The content in the order it shows, whatever order its parts were made in.
  content = inScreenOrder(content_, content);
  tabs.insert(tabs.end(), content.begin(), content.end());
  tabs.insert(tabs.end(), header.begin(), header.end());
  return tabs;
}

bool HomeScreen::focusNextPrevChild(bool next) {
  const std::vector<QWidget*> chain = tabChain();
  if (chain.empty()) return QWidget::focusNextPrevChild(next);
  const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
  const auto n = static_cast<std::ptrdiff_t>(chain.size());
  QWidget* focused = QApplication::focusWidget();
  auto at = std::find(chain.begin(), chain.end(), focused);
  if (at != chain.end()) {
    // Going back adds n - 1 instead of subtracting 1, which keeps the index from turning negative:
    // with 5 stops, back from 0 gives (0 + 4) % 5 = 4, and forward from 4 gives 5 % 5 = 0.
    giveKeyboard(chain[static_cast<size_t>(((at - chain.begin()) + (next ? 1 : n - 1)) % n)], reason);
    return true;
  }
  // From a control that is no stop (one that is hiding, say): the nearest stop that follows it
  // in the window's focus order.
  if (focused && isAncestorOf(focused)) {
    for (QWidget* w = next ? focused->nextInFocusChain() : focused->previousInFocusChain(); w && w != focused;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
      if (std::find(chain.begin(), chain.end(), w) != chain.end()) {
        giveKeyboard(w, reason);
        return true;
      }
    }
  }
  // With no place to start from, Tab enters at the first stop and Shift+Tab at the last.
  giveKeyboard(chain[next ? 0 : static_cast<size_t>(n - 1)], reason);
  return true;
}

void HomeScreen::giveKeyboard(QWidget* stop, Qt::FocusReason reason) {
  stop->setFocus(reason);
  // Scrolled into view with its mark wherever Tab came from, the innermost scroll area first.
  for (QWidget* up = stop->parentWidget(); up && up != this; up = up->parentWidget()) {
    // Each pass measures the stop anew, so an outer area sees where the inner one has left it.
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) scrollIntoView(scroll, stop);
  }
}

void HomeScreen::keepKeyboardInContent() {
  if (!content_) return;
  QWidget* focused = QApplication::focusWidget();
  const std::vector<QWidget*> chain = tabChain();
  const auto inContent = [this](const QWidget* w) { return w && content_->isAncestorOf(w); };
  // Already on a control of the content (not on the content itself, which shows no mark).
  if (inContent(focused) && std::find(chain.begin(), chain.end(), focused) != chain.end()) return;
  // The chain lists the tab buttons before the content, so they have to be passed over here.
  const auto first = std::find_if(chain.begin(), chain.end(), inContent);
  if (first != chain.end()) {
    giveKeyboard(*first, Qt::OtherFocusReason);
  } else if (focused != content_ && !inContent(focused)) {
    // Reached when the content has no stops; focus already on or inside it stays where it is.
    content_->setFocus(Qt::OtherFocusReason);
  }
}

// The keyboard is placed before the signal, so listeners find the focus settled.
void HomeScreen::onFirstFrame() {
  layoutHolder()->switchTab(currentTab_);
  // The keyboard starts in the content, never on a window button.
  keepKeyboardInContent();
  Q_EMIT firstFramePainted();
  showCameraSelectionDialogIfNeeded();
}

void HomeScreen::showCameraSelectionDialogIfNeeded() {
  // The timer belongs to the screen: when the screen is gone, the selection is skipped.
  QTimer::singleShot(hooks_.cameraSelectionDelayMs, this, [this]() {
    if (hooks_.showCameraSelectionIfNeeded) hooks_.showCameraSelectionIfNeeded(this);
  });
}

// Gathers a burst of resizes and layout requests into one call: ten events in one turn queue a
// single check. The flag is cleared before the call, so a resize caused by the handling can queue
// another.
void HomeScreen::scheduleWindowResizeCheck() {
  if (resizeCheckPending_) return;
  resizeCheckPending_ = true;
  QTimer::singleShot(0, this, [this]() {
    resizeCheckPending_ = false;
    layoutHolder()->handleWindowResize();
  });
}

// Choosing the current tab again neither pauses nor resumes nor rebuilds, but still reaches the
// buttons and the layout holder. currentTab_ must be set before showContent, which reads it, and
// compared before it is overwritten.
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

// Exceptions from the hooks end here in the log, so a failing grid cannot stop the tab change. The
// count serves the log only.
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
    // replaceWidget hands back the old layout item, which the caller owns; deleting it does not
    // delete the widget.
    delete column->replaceWidget(content_, next);
    // Deleted later because the tab change may have been started from inside the old content.
    content_->deleteLater();
  } else {
    column->addWidget(next, 1);
  }
  content_ = next;
}

}  // namespace kv
