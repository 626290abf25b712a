#pragma once

// The one state holder of the section layout: per tab the layout type, the normal and wide
// columns, the hidden sections and, while the window is too small, the saved normal columns.

#include <qcoro/qcorotask.h>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "presentation/models/layout_models.h"
#include "presentation/providers/drag_controller.h"

namespace kv {

class WindowServiceInterface;

class LayoutProvider : public NotifierBase {
  Q_OBJECT
 public:
  // How later work is scheduled; tests drive it by hand.
  struct Scheduler {
    std::function<void(std::function<void()>)> afterNextFrame;
    std::function<void(int ms, std::function<void()>)> after;
  };
  static Scheduler defaultScheduler();

  // Null window service: the process-wide one (WindowServiceFactory::instance()).
  explicit LayoutProvider(std::shared_ptr<WindowServiceInterface> windowService = nullptr,
                          Scheduler scheduler = defaultScheduler());
  ~LayoutProvider() override;

  TabType currentTab() const { return currentTab_; }
  LayoutType currentLayout() const;
  // The stored, unfiltered columns of the current tab for its current layout type.
  const Columns& currentColumns() const;
  // The current tab's columns without its hidden sections (new records).
  Columns visibleColumns() const;
  bool isDragEnabled() const { return isDragEnabled_; }
  const std::shared_ptr<DragController>& dragController() const { return dragController_; }

  const std::map<TabType, LayoutType>& layoutTypes() const { return layoutTypes_; }
  const std::map<TabType, std::map<LayoutType, Columns>>& layouts() const { return layouts_; }
  const std::map<TabType, std::set<SectionType>>& hiddenSections() const { return hiddenSections_; }
  const std::map<TabType, std::vector<std::vector<SectionType>>>& savedNormalArrangements() const {
    return savedNormalArrangements_;
  }
  // The stored columns of any tab and layout type (empty when missing).
  const Columns& columnsOf(TabType tab, LayoutType type) const;

  void switchTab(TabType tab);
  void setLayout(LayoutType type, bool cancelDrag = true);
  void handleWindowResize();
  void performDrop();
  void dropSectionOnCameraPreview();
  void moveUp(int column, int index);
  void moveDown(int column, int index);
  bool isSectionVisible(SectionType section) const;
  void toggleSectionVisibility(SectionType section);
  // Rebuilds every layout, saved arrangements included, from the defaults; ends a drag.
  void reinitializeLayoutsWithDeveloperMode(bool developerMode);
  // The automatic switch to the wide layout when column 1 shows nothing (one frame + 100 ms).
  void scheduleAutomaticWideSwitch();
  void dispose();

 private:
  void notify();
  QCoro::Task<> initializeLayoutBasedOnWindowSize();
  QCoro::Task<> checkWindowSize();
  void applyWindowSizeAnswer(bool tooSmall);
  bool automaticSwitchConditionsHold() const;
  void saveNormalLayoutArrangement();
  void migrateNormalToWideLayout();
  void restoreNormalLayoutArrangement();
  void migrateWideToNormalLayout();
  Columns* mutableColumns(TabType tab, LayoutType type);
  // Drops (or moves, with `move`) on the visible columns and carries the result over to the
  // stored ones, hidden sections staying where they are.
  bool dropOnCurrentColumns(const DragController::ErrorCallback& onError,
                            const DragController::SuccessCallback& onSuccess);
  enum class Move { up, down };
  bool moveOnCurrentColumns(Move move, int column, int index, const DragController::ErrorCallback& onError,
                            const DragController::SuccessCallback& onSuccess);
  void applyVisibleResult(const Columns& after, SectionType moved, bool anchorAfterPrevious);

  std::shared_ptr<WindowServiceInterface> windowService_;
  Scheduler scheduler_;
  TabType currentTab_ = TabType::settings;
  std::shared_ptr<DragController> dragController_;
  std::map<TabType, LayoutType> layoutTypes_;
  std::map<TabType, std::map<LayoutType, Columns>> layouts_;
  std::map<TabType, std::set<SectionType>> hiddenSections_;
  std::map<TabType, std::vector<std::vector<SectionType>>> savedNormalArrangements_;
  bool isDragEnabled_ = true;
  bool autoSwitchPending_ = false;
  bool disposed_ = false;
  QMetaObject::Connection dragConnection_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Creates the holder and ties it to the developer mode: every change of its enabled flag rebuilds
// the layouts. What the layoutProvider's create function does (tests pass their own service).
std::shared_ptr<LayoutProvider> createLayoutProvider(Ref& ref, std::shared_ptr<WindowServiceInterface> windowService,
                                                     LayoutProvider::Scheduler scheduler);

extern NotifierProvider<LayoutProvider> layoutProvider;
extern Provider<TabType> currentTabProvider;
extern Provider<std::shared_ptr<DragController>> dragControllerProvider;
extern Provider<bool> isDraggingProvider;
extern ProviderFamily<Provider<bool>, SectionType> sectionVisibilityProvider;
// The visible columns of the current tab; also starts the automatic wide switch.
extern Provider<Columns> currentColumnsProvider;

}  // namespace kv
