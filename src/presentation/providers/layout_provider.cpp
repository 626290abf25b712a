#include "presentation/providers/layout_provider.h"

#include <QTimer>
#include <algorithm>

#include "core/app_services/window_service.h"
#include "core/platform/async.h"
#include "core/utils/app_log.h"
#include "presentation/providers/developer_mode_provider.h"

namespace kv {

namespace {

const char* const kTag = "LayoutProvider";

const Columns& emptyColumns() {
  static const Columns none;
  return none;
}

std::string countsText(const std::vector<SectionType>& first, const std::vector<SectionType>& second) {
  return "Column 0: " + std::to_string(first.size()) + " sections, Column 1: " + std::to_string(second.size()) +
         " sections";
}

void disposeColumns(Columns& columns) {
  for (auto& column : columns) {
    if (column.scrollController) column.scrollController->dispose();
  }
}

// Index of `section` in `list`, or -1.
int indexOf(const std::vector<SectionType>& list, SectionType section) {
  auto it = std::find(list.begin(), list.end(), section);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

}  // namespace

LayoutProvider::Scheduler LayoutProvider::defaultScheduler() {
  return {
      [](std::function<void()> callback) { QTimer::singleShot(0, std::move(callback)); },
      [](int ms, std::function<void()> callback) { QTimer::singleShot(ms, std::move(callback)); },
  };
}

LayoutProvider::LayoutProvider(std::shared_ptr<WindowServiceInterface> windowService, Scheduler scheduler)
    : windowService_(std::move(windowService)),
      scheduler_(std::move(scheduler)),
      dragController_(std::make_shared<DragController>()) {
  for (TabType tab : kAllTabs) {
    layoutTypes_[tab] = LayoutType::normal;
    for (LayoutType type : kAllLayoutTypes)
      layouts_[tab][type] = LayoutConfigurationService::createLayoutForTab(tab, type);
    hiddenSections_[tab] = {};
  }
  dragConnection_ = QObject::connect(dragController_.get(), &NotifierBase::changed, this, [this]() { notify(); });
  spawn(initializeLayoutBasedOnWindowSize());
}

LayoutProvider::~LayoutProvider() {
  *alive_ = false;
  dispose();
}

void LayoutProvider::notify() {
  if (disposed_ || !mounted()) return;
  Q_EMIT changed();
}

LayoutType LayoutProvider::currentLayout() const {
  auto it = layoutTypes_.find(currentTab_);
  return it == layoutTypes_.end() ? LayoutType::normal : it->second;
}

const Columns& LayoutProvider::columnsOf(TabType tab, LayoutType type) const {
  auto tabIt = layouts_.find(tab);
  if (tabIt == layouts_.end()) return emptyColumns();
  auto it = tabIt->second.find(type);
  return it == tabIt->second.end() ? emptyColumns() : it->second;
}

Columns* LayoutProvider::mutableColumns(TabType tab, LayoutType type) {
  auto tabIt = layouts_.find(tab);
  if (tabIt == layouts_.end()) return nullptr;
  auto it = tabIt->second.find(type);
  return it == tabIt->second.end() ? nullptr : &it->second;
}

const Columns& LayoutProvider::currentColumns() const { return columnsOf(currentTab_, currentLayout()); }

Columns LayoutProvider::visibleColumns() const {
  Columns visible;
  for (const auto& column : currentColumns()) {
    ColumnLayout copy;
    for (SectionType section : column.sections) {
      if (isSectionVisible(section)) copy.sections.push_back(section);
    }
    visible.push_back(std::move(copy));
  }
  return visible;
}

bool LayoutProvider::isSectionVisible(SectionType section) const {
  auto it = hiddenSections_.find(currentTab_);
  return it == hiddenSections_.end() || it->second.count(section) == 0;
}

void LayoutProvider::toggleSectionVisibility(SectionType section) {
  auto& hidden = hiddenSections_[currentTab_];
  if (!hidden.erase(section)) hidden.insert(section);
  notify();
}

void LayoutProvider::switchTab(TabType tab) {
  if (tab == currentTab_) return;
  const TabType previous = currentTab_;
  currentTab_ = tab;
  dragController_->cancelDrag();
  devLogInfo("Switched tab from " + tabLabel(previous) + " to " + tabLabel(tab), kTag);
  notify();
}

void LayoutProvider::setLayout(LayoutType type, bool cancelDrag) {
  if (type == currentLayout()) return;
  layoutTypes_[currentTab_] = type;
  if (cancelDrag) dragController_->cancelDrag();
  auto service = windowService_ ? windowService_ : WindowServiceFactory::instance();
  if (service) spawn(service->ensureMinimumSize());
  notify();
}

QCoro::Task<> LayoutProvider::initializeLayoutBasedOnWindowSize() {
  std::weak_ptr<bool> alive = alive_;
  auto service = windowService_ ? windowService_ : WindowServiceFactory::instance();
  if (!service) co_return;
  bool tooSmall = false;
  try {
    tooSmall = co_await service->shouldSwitchToWideLayout();
  } catch (...) {
    co_return;
  }
  if (alive.expired() || disposed_) co_return;
  isDragEnabled_ = !tooSmall;
  if (tooSmall) {
    layoutTypes_[currentTab_] = LayoutType::wide;
    notify();
  }
}

void LayoutProvider::handleWindowResize() {
  if (disposed_) return;
  spawn(checkWindowSize());
}

QCoro::Task<> LayoutProvider::checkWindowSize() {
  std::weak_ptr<bool> alive = alive_;
  auto service = windowService_ ? windowService_ : WindowServiceFactory::instance();
  if (!service) co_return;
  bool tooSmall = false;
  try {
    tooSmall = co_await service->shouldSwitchToWideLayout();
  } catch (...) {
    co_return;
  }
  if (alive.expired() || disposed_) co_return;
  applyWindowSizeAnswer(tooSmall);
}

void LayoutProvider::applyWindowSizeAnswer(bool tooSmall) {
  const bool large = !tooSmall;
  if (large != isDragEnabled_) {
    isDragEnabled_ = large;
    if (!large) dragController_->cancelDrag();
    notify();
  }
  const std::string tab = tabLabel(currentTab_);
  if (tooSmall && currentLayout() == LayoutType::normal) {
    devLogInfo("Window too small, forcing wide layout for tab " + tab, kTag);
    saveNormalLayoutArrangement();
    migrateNormalToWideLayout();
    setLayout(LayoutType::wide);
    return;
  }
  if (large && currentLayout() == LayoutType::wide && savedNormalArrangements_.count(currentTab_)) {
    devLogInfo("Window large enough, restoring normal layout for tab " + tab, kTag);
    restoreNormalLayoutArrangement();
    setLayout(LayoutType::normal);
  }
}

void LayoutProvider::saveNormalLayoutArrangement() {
  const Columns& normal = columnsOf(currentTab_, LayoutType::normal);
  if (normal.size() < 2) return;
  savedNormalArrangements_[currentTab_] = {normal[0].sections, normal[1].sections};
  devLogInfo("Saved normal layout arrangement for tab " + tabLabel(currentTab_) + ": " +
                 countsText(normal[0].sections, normal[1].sections),
             kTag);
}

void LayoutProvider::migrateNormalToWideLayout() {
  const Columns& normal = columnsOf(currentTab_, LayoutType::normal);
  Columns* wide = mutableColumns(currentTab_, LayoutType::wide);
  if (normal.size() < 2 || !wide || wide->empty()) return;
  auto& target = (*wide)[0].sections;
  target.clear();
  target.insert(target.end(), normal[0].sections.begin(), normal[0].sections.end());
  target.insert(target.end(), normal[1].sections.begin(), normal[1].sections.end());
}

void LayoutProvider::restoreNormalLayoutArrangement() {
  auto saved = savedNormalArrangements_.find(currentTab_);
  Columns* normal = mutableColumns(currentTab_, LayoutType::normal);
  if (saved == savedNormalArrangements_.end() || saved->second.size() < 2 || !normal || normal->size() < 2) return;
  (*normal)[0].sections = saved->second[0];
  (*normal)[1].sections = saved->second[1];
  devLogInfo("Restored normal layout arrangement for tab " + tabLabel(currentTab_) + ": " +
                 countsText((*normal)[0].sections, (*normal)[1].sections),
             kTag);
  savedNormalArrangements_.erase(saved);
}

void LayoutProvider::migrateWideToNormalLayout() {
  const Columns& wide = columnsOf(currentTab_, LayoutType::wide);
  Columns* normal = mutableColumns(currentTab_, LayoutType::normal);
  if (wide.empty() || !normal || normal->size() < 2) return;
  (*normal)[0].sections = wide[0].sections;
  (*normal)[1].sections.clear();
}

void LayoutProvider::applyVisibleResult(const Columns& after, SectionType moved, bool anchorAfterPrevious) {
  Columns* stored = mutableColumns(currentTab_, currentLayout());
  if (!stored) return;
  int targetColumn = -1;
  int position = -1;
  for (std::size_t c = 0; c < after.size() && targetColumn < 0; ++c) {
    int at = indexOf(after[c].sections, moved);
    if (at >= 0) {
      targetColumn = static_cast<int>(c);
      position = at;
    }
  }
  if (targetColumn < 0 || targetColumn >= static_cast<int>(stored->size())) return;
  for (auto& column : *stored) {
    auto& list = column.sections;
    list.erase(std::remove(list.begin(), list.end(), moved), list.end());
  }
  const auto& shown = after[static_cast<std::size_t>(targetColumn)].sections;
  auto& list = (*stored)[static_cast<std::size_t>(targetColumn)].sections;
  std::optional<SectionType> previous;
  std::optional<SectionType> next;
  if (position > 0) previous = shown[static_cast<std::size_t>(position - 1)];
  if (position + 1 < static_cast<int>(shown.size())) next = shown[static_cast<std::size_t>(position + 1)];
  auto insertAfter = [&](SectionType anchor) {
    int at = indexOf(list, anchor);
    list.insert(at < 0 ? list.end() : list.begin() + at + 1, moved);
  };
  if (anchorAfterPrevious && previous) {
    insertAfter(*previous);
  } else if (next) {
    int at = indexOf(list, *next);
    list.insert(at < 0 ? list.end() : list.begin() + at, moved);
  } else if (previous) {
    insertAfter(*previous);
  } else {
    list.push_back(moved);
  }
}

bool LayoutProvider::dropOnCurrentColumns(const DragController::ErrorCallback& onError,
                                          const DragController::SuccessCallback& onSuccess) {
  Columns* stored = mutableColumns(currentTab_, currentLayout());
  Columns none;
  const auto& hidden = hiddenSections_[currentTab_];
  if (hidden.empty() || !stored) return dragController_->performDrop(stored ? *stored : none, onError, onSuccess);
  Columns visible = visibleColumns();
  const Columns before = visible;
  auto merge = [&]() {
    const auto& drag = dragController_->state().currentDrag;
    if (!drag) return;
    const auto& source = before.at(static_cast<std::size_t>(drag->sourceColumn)).sections;
    applyVisibleResult(visible, source.at(static_cast<std::size_t>(drag->sourceIndex)), false);
  };
  return dragController_->performDrop(visible, onError, [&]() {
    merge();
    if (onSuccess) onSuccess();
  });
}

bool LayoutProvider::moveOnCurrentColumns(Move move, int column, int index,
                                          const DragController::ErrorCallback& onError,
                                          const DragController::SuccessCallback& onSuccess) {
  Columns* stored = mutableColumns(currentTab_, currentLayout());
  Columns none;
  Columns& target = stored ? *stored : none;
  const auto& hidden = hiddenSections_[currentTab_];
  if (hidden.empty() || !stored) {
    return move == Move::up ? dragController_->moveUp(column, target, onError, onSuccess, index)
                            : dragController_->moveDown(column, target, onError, onSuccess, index);
  }
  Columns visible = visibleColumns();
  const Columns before = visible;
  auto merged = [&]() {
    const auto& moved = before.at(static_cast<std::size_t>(column)).sections.at(static_cast<std::size_t>(index));
    applyVisibleResult(visible, moved, move == Move::down);
    if (onSuccess) onSuccess();
  };
  return move == Move::up ? dragController_->moveUp(column, visible, onError, merged, index)
                          : dragController_->moveDown(column, visible, onError, merged, index);
}

void LayoutProvider::performDrop() {
  dropOnCurrentColumns([](const std::string& message) { devLogError("Drop operation failed: " + message, kTag); },
                       []() { devLogInfo("Drop operation successful", kTag); });
}

void LayoutProvider::dropSectionOnCameraPreview() {
  if (currentLayout() == LayoutType::wide) {
    migrateWideToNormalLayout();
    setLayout(LayoutType::normal, false);
    dragController_->updateHover(1, 0);
    dropOnCurrentColumns(
        [](const std::string& message) { devLogError("Camera preview drop failed: " + message, kTag); }, nullptr);
    return;
  }
  dragController_->cancelDrag();
}

void LayoutProvider::moveUp(int column, int index) {
  bool ok = moveOnCurrentColumns(
      Move::up, column, index, [](const std::string& message) { devLogError("Move up failed: " + message, kTag); },
      nullptr);
  if (!ok) return;
  devLogInfo("Move up successful", kTag);
  notify();
}

void LayoutProvider::moveDown(int column, int index) {
  bool ok = moveOnCurrentColumns(
      Move::down, column, index, [](const std::string& message) { devLogError("Move down failed: " + message, kTag); },
      nullptr);
  if (!ok) return;
  devLogInfo("Move down successful", kTag);
  notify();
}

void LayoutProvider::reinitializeLayoutsWithDeveloperMode(bool developerMode) {
  for (TabType tab : kAllTabs) {
    for (LayoutType type : kAllLayoutTypes) {
      auto& columns = layouts_[tab][type];
      disposeColumns(columns);
      columns = LayoutConfigurationService::createLayoutForTabWithDeveloperMode(tab, type, developerMode);
    }
  }
  // A saved arrangement would bring back the old sections when the window grows again.
  for (auto& [tab, saved] : savedNormalArrangements_) {
    Columns defaults =
        LayoutConfigurationService::createLayoutForTabWithDeveloperMode(tab, LayoutType::normal, developerMode);
    saved.clear();
    for (const auto& column : defaults) saved.push_back(column.sections);
  }
  dragController_->cancelDrag();
  notify();
}

bool LayoutProvider::automaticSwitchConditionsHold() const {
  if (disposed_ || currentLayout() != LayoutType::normal || dragController_->isDragging()) return false;
  const Columns& columns = currentColumns();
  if (columns.size() < 2) return false;
  for (SectionType section : columns[1].sections) {
    if (isSectionVisible(section)) return false;
  }
  return true;
}

void LayoutProvider::scheduleAutomaticWideSwitch() {
  if (autoSwitchPending_ || !automaticSwitchConditionsHold()) return;
  autoSwitchPending_ = true;
  std::weak_ptr<bool> alive = alive_;
  scheduler_.afterNextFrame([this, alive]() {
    if (alive.expired()) return;
    scheduler_.after(100, [this, alive]() {
      if (alive.expired()) return;
      autoSwitchPending_ = false;
      if (automaticSwitchConditionsHold()) setLayout(LayoutType::wide);
    });
  });
}

void LayoutProvider::dispose() {
  if (disposed_) return;
  disposed_ = true;
  QObject::disconnect(dragConnection_);
  dragController_->dispose();
  for (auto& [tab, byType] : layouts_) {
    for (auto& [type, columns] : byType) disposeColumns(columns);
  }
  markDisposed();
}

// ---- providers ----

std::shared_ptr<LayoutProvider> createLayoutProvider(Ref& ref, std::shared_ptr<WindowServiceInterface> windowService,
                                                     LayoutProvider::Scheduler scheduler) {
  auto layout = std::make_shared<LayoutProvider>(std::move(windowService), std::move(scheduler));
  auto developerMode = ref.read(developerModeProvider);
  if (developerMode->state().isEnabled) layout->reinitializeLayoutsWithDeveloperMode(true);
  std::weak_ptr<LayoutProvider> weakLayout = layout;
  int id = developerMode->listen([weakLayout](const DeveloperModeState& previous, const DeveloperModeState& next) {
    if (previous.isEnabled == next.isEnabled) return;
    if (auto self = weakLayout.lock()) self->reinitializeLayoutsWithDeveloperMode(next.isEnabled);
  });
  std::weak_ptr<DeveloperModeNotifier> weakDeveloperMode = developerMode;
  ref.onDispose([weakDeveloperMode, id, weakLayout]() {
    if (auto notifier = weakDeveloperMode.lock()) notifier->removeListener(id);
    if (auto self = weakLayout.lock()) self->dispose();
  });
  return layout;
}

NotifierProvider<LayoutProvider> layoutProvider("layoutProvider", [](Ref& ref) {
  return createLayoutProvider(ref, nullptr, LayoutProvider::defaultScheduler());
});

Provider<TabType> currentTabProvider("currentTabProvider",
                                     [](Ref& ref) { return ref.watch(layoutProvider)->currentTab(); });

Provider<std::shared_ptr<DragController>> dragControllerProvider("dragControllerProvider", [](Ref& ref) {
  return ref.watch(layoutProvider)->dragController();
});

Provider<bool> isDraggingProvider("isDraggingProvider",
                                  [](Ref& ref) { return ref.watch(layoutProvider)->dragController()->isDragging(); });

ProviderFamily<Provider<bool>, SectionType> sectionVisibilityProvider(
    "sectionVisibilityProvider", [](const SectionType& section) -> Provider<bool>::Create {
      return [section](Ref& ref) { return ref.watch(layoutProvider)->isSectionVisible(section); };
    });

Provider<Columns> currentColumnsProvider("currentColumnsProvider", [](Ref& ref) {
  auto layout = ref.watch(layoutProvider);
  Columns visible = layout->visibleColumns();
  layout->scheduleAutomaticWideSwitch();
  return visible;
});

}  // namespace kv
