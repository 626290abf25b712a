/*
 * Lays out the application's title bar as one row and turns presses on it into window operations.
 * A left press on the empty strip spawns a coroutine that asks WindowService to move the window,
 * and the buttons spawn their own calls the same way, so no handler waits for a result. The
 * maximise button mirrors WindowStateManager: while the buttons are shown a listener calls
 * refresh(), and hiding or destroying them removes it.
 */
#include "presentation/widgets/window/custom_title_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "core/app_services/window_service.h"
#include "core/app_services/window_state_manager.h"
#include "core/platform/async.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/settings_menu/app_settings_menu.h"

namespace kv {

namespace {

constexpr double kWindowButtonSize = 40;

// Nothing awaits the spawned task, so a failed start is swallowed here and the press simply has no
// effect.
QCoro::Task<> startDraggingQuietly() {
  try {
    co_await WindowService::startDragging();
  } catch (...) {
  }
}

QCoro::Task<> minimizeQuietly() {
  try {
    co_await WindowService::minimize();
  } catch (...) {
  }
}

}  // namespace

DraggableArea::DraggableArea(QWidget* parent) : QWidget(parent) {
  // No background of its own, so the tint painted by CustomTitleBar shows through.
  setAttribute(Qt::WA_NoSystemBackground, true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DraggableArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  spawn(startDraggingQuietly());
}

WindowControlButtons::WindowControlButtons(bool dialogMode, QWidget* parent)
    : QWidget(parent), dialogMode_(dialogMode) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  ButtonFactory::SvgActionOptions options;
  options.iconSize = kWindowButtonSize;
  minimize_ = ButtonFactory::createSvgActionButton([]() { spawn(minimizeQuietly()); }, "minimize", options, this);
  maximize_ = ButtonFactory::createSvgActionButton([]() { spawn(WindowStateManager::instance().toggleMaximize()); },
                                                   "full_screen", options, this);
  // Capturing this is enough because the button is a child and dies with this widget. onClose()
  // reads the dialog callback at click time, so it may be set after construction.
  close_ = ButtonFactory::createSvgActionButton([this]() { onClose(); }, "close", options, this);
  minimize_->setObjectName("minimizeButton");
  maximize_->setObjectName("maximizeButton");
  close_->setObjectName("closeButton");
  row->addWidget(minimize_);
  row->addWidget(maximize_);
  row->addWidget(close_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  refresh();
}

WindowControlButtons::~WindowControlButtons() {
  if (listenerId_) WindowStateManager::instance().removeListener(listenerId_);
}

// The maximised state is optional. While it is unknown the button shows "full_screen" and is
// disabled. Once it is known to be true it shows "normal_screen", and it is enabled unless a
// toggle is still running.
void WindowControlButtons::refresh() {
  const auto& state = WindowStateManager::instance();
  const bool maximized = state.isMaximized().value_or(false);
  maximize_->setSvgName(maximized ? "normal_screen" : "full_screen");
  maximize_->setIsDisabled(!state.isMaximized().has_value() || state.isToggling());
}

void WindowControlButtons::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // An id of 0 means "not registered", so repeated show events add no second listener.
  if (!listenerId_) {
    QPointer<WindowControlButtons> self(this);
    listenerId_ = WindowStateManager::instance().addListener([self]() {
      if (self && self->isVisible()) self->refresh();
    });
  }
  // Changes made while hidden were not heard, so the state is read again here. The listener is
  // already in place before initialize() is spawned, so a notification raised by it reaches
  // refresh().
  refresh();
  if (!WindowStateManager::instance().isMaximized().has_value()) spawn(WindowStateManager::instance().initialize());
}

void WindowControlButtons::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (listenerId_) WindowStateManager::instance().removeListener(listenerId_);
  // Back to 0 so that the next show registers again and the destructor does not remove the same id
  // twice.
  listenerId_ = 0;
}

void WindowControlButtons::onClose() {
  if (!dialogMode_) {
    spawn(WindowService::close());
    return;
  }
  // A set callback replaces the signal: one close press never triggers both.
  if (onDialogClose_) {
    onDialogClose_();
  } else {
    Q_EMIT closeRequested();
  }
}

CustomTitleBar::CustomTitleBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  draggableArea_ = new DraggableArea(this);
  settingsMenu_ = new AppSettingsMenu(this);
  windowButtons_ = new WindowControlButtons(false, this);
  // Stretch 1 gives the strip all the spare width and keeps the menu and buttons at the right end.
  row->addWidget(draggableArea_, 1);
  row->addWidget(settingsMenu_);
  row->addWidget(windowButtons_);
}

void CustomTitleBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // 0.15 * 255 + 0.5 is 38.75, truncated to an alpha of 38.
  painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(0.15 * 255 + 0.5)));
}

}  // namespace kv
