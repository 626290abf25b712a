#include "presentation/providers/layout_provider.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/app_services/window_service.h"
#include "core/utils/app_logger.h"
#include "core/utils/log_file_writer.h"
#include "core/utils/log_timers.h"
#include "presentation/providers/developer_mode_provider.h"
#include "support/event_loop.h"

namespace kv {
namespace {

using S = SectionType;
using List = std::vector<SectionType>;
using Lists = std::vector<List>;

class FakeWindowService : public WindowServiceInterface {
 public:
  WindowSize size{1920, 1080};
  int minimumSizeRequests = 0;

  QCoro::Task<> initialize() override { co_return; }
  QCoro::Task<WindowSize> getCurrentSize() override { co_return size; }
  QCoro::Task<> ensureMinimumSize() override {
    ++minimumSizeRequests;
    co_return;
  }
  QCoro::Task<> startDragging() override { co_return; }
  QCoro::Task<bool> isMaximized() override { co_return false; }
  QCoro::Task<> maximize() override { co_return; }
  QCoro::Task<> unmaximize() override { co_return; }
  QCoro::Task<> minimize() override { co_return; }
  QCoro::Task<> close() override { co_return; }
};

// Frames and timers driven by the test.
class ManualScheduler {
 public:
  LayoutProvider::Scheduler scheduler() {
    return {[this](std::function<void()> callback) { frames_.push_back(std::move(callback)); },
            [this](int ms, std::function<void()> callback) {
              timers_.push_back({now_ + ms, std::move(callback)});
            }};
  }
  void frame() {
    auto frames = std::move(frames_);
    frames_.clear();
    for (auto& callback : frames) callback();
  }
  void advance(int ms) {
    now_ += ms;
    std::vector<Timer> due;
    std::vector<Timer> later;
    for (auto& timer : timers_) (timer.at <= now_ ? due : later).push_back(std::move(timer));
    timers_ = std::move(later);
    for (auto& timer : due) timer.callback();
  }

 private:
  struct Timer {
    int at;
    std::function<void()> callback;
  };
  std::vector<std::function<void()>> frames_;
  std::vector<Timer> timers_;
  int now_ = 0;
};

Lists lists(const Columns& columns) {
  Lists out;
  for (const auto& column : columns) out.push_back(column.sections);
  return out;
}

class LayoutProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { window->size = {1920, 1080}; }

  // Creates the holder in a fresh container (the start-up size check answers at once).
  std::shared_ptr<LayoutProvider> create(WindowSize size = {1920, 1080}) {  // coawait-ok: two doubles
    window->size = size;
    container = std::make_unique<ProviderContainer>();
    auto service = window;
    container->overrideProvider(layoutProvider, [this, service](Ref& ref) {
      return createLayoutProvider(ref, service, scheduler.scheduler());
    });
    layout = container->read(layoutProvider);
    QObject::connect(layout.get(), &NotifierBase::changed, [this]() { ++notifications; });
    return layout;
  }
  // Keeps currentColumnsProvider watched, as the content area does.
  void watchColumns() {
    columnsSubscription = container->listen<Columns>(currentColumnsProvider, [](const Columns&, const Columns&) {});
  }
  void resize(WindowSize size) {
    window->size = size;
    layout->handleWindowResize();
  }
  void enableDeveloperMode(bool on) {
    auto notifier = container->read(developerModeProvider);
    for (const auto& key : on ? DeveloperModeNotifier::enableSequence() : DeveloperModeNotifier::disableSequence()) {
      notifier->processKeyPress(key);
    }
    ASSERT_EQ(notifier->state().isEnabled, on);
  }
  Lists stored(TabType tab, LayoutType type) const { return lists(layout->columnsOf(tab, type)); }
  Lists shown() const { return lists(container->read(currentColumnsProvider)); }

  std::shared_ptr<FakeWindowService> window = std::make_shared<FakeWindowService>();
  ManualScheduler scheduler;
  std::unique_ptr<ProviderContainer> container;
  std::shared_ptr<LayoutProvider> layout;
  ProviderSubscription columnsSubscription;
  int notifications = 0;
};

TEST_F(LayoutProviderTest, TooSmallRuleAtStartUp) {
  struct Case {
    WindowSize size;
    bool tooSmall;
  };
  for (const auto& c : {Case{{1599, 1000}, true}, Case{{1800, 899}, true}, Case{{1600, 900}, false},
                        Case{{1200, 800}, true}, Case{{2560, 1440}, false}}) {
    SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
    create(c.size);
    EXPECT_EQ(layout->currentLayout(), c.tooSmall ? LayoutType::wide : LayoutType::normal);
    EXPECT_EQ(layout->isDragEnabled(), !c.tooSmall);
    // The start-up switch saves and copies nothing.
    EXPECT_TRUE(layout->savedNormalArrangements().empty());
    EXPECT_EQ(stored(TabType::settings, LayoutType::wide),
              lists(LayoutConfigurationService::createLayoutForTab(TabType::settings, LayoutType::wide)));
    EXPECT_EQ(layout->layoutTypes().at(TabType::tools), LayoutType::normal);
  }
}

TEST_F(LayoutProviderTest, StartUpWideLayoutComesBackOnlyThroughAPreviewDrop) {
  create({1280, 720});
  resize({1920, 1080});
  EXPECT_EQ(layout->currentLayout(), LayoutType::wide);
  EXPECT_TRUE(layout->isDragEnabled());

  auto drag = layout->dragController();
  drag->startDrag(S::streamingFormat, 0, 2);
  layout->dropSectionOnCameraPreview();
  EXPECT_EQ(layout->currentLayout(), LayoutType::normal);
  EXPECT_EQ(stored(TabType::settings, LayoutType::normal),
            (Lists{{S::ospProfileSettings, S::profileSettings, S::controlMode}, {S::streamingFormat}}));
  EXPECT_FALSE(drag->isDragging());
}

TEST_F(LayoutProviderTest, ShrinkingSavesAndMergesGrowingRestoresExactly) {
  create();
  layout->moveUp(0, 2);  // Streaming Format above Profile Settings
  const Lists arranged = stored(TabType::settings, LayoutType::normal);
  ASSERT_EQ(arranged, (Lists{{S::ospProfileSettings, S::streamingFormat, S::profileSettings}, {S::controlMode}}));

  std::vector<std::string> lines;
  AppLogger::Options options;
  options.console = [&](LogLevel, std::string_view tag, std::string_view message) {
    if (tag == "LayoutProvider") lines.emplace_back(message);
  };
  AppLogger logger(std::move(options));
  AppLogger::setInstance(&logger);
  const int minimumRequests = window->minimumSizeRequests;
  resize({1500, 1000});
  AppLogger::setInstance(nullptr);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "Window too small, forcing wide layout for tab Settings",
                "Saved normal layout arrangement for tab Settings: Column 0: 3 sections, Column 1: 1 sections"}));
  EXPECT_EQ(layout->currentLayout(), LayoutType::wide);
  EXPECT_FALSE(layout->isDragEnabled());
  EXPECT_EQ(window->minimumSizeRequests, minimumRequests + 1);
  EXPECT_EQ(stored(TabType::settings, LayoutType::wide),
            (Lists{{S::ospProfileSettings, S::streamingFormat, S::profileSettings, S::controlMode}}));
  EXPECT_EQ(layout->savedNormalArrangements().at(TabType::settings), arranged);

  // Still small: nothing more happens; the wide column may be reordered meanwhile.
  resize({1400, 1000});
  layout->moveDown(0, 0);
  EXPECT_EQ(layout->savedNormalArrangements().at(TabType::settings), arranged);

  resize({1600, 900});
  EXPECT_EQ(layout->currentLayout(), LayoutType::normal);
  EXPECT_TRUE(layout->isDragEnabled());
  EXPECT_EQ(stored(TabType::settings, LayoutType::normal), arranged);
  EXPECT_TRUE(layout->savedNormalArrangements().empty());

  // A shrink cancels a running drag.
  layout->dragController()->startDrag(S::controlMode, 1, 0);
  resize({1000, 800});
  EXPECT_FALSE(layout->dragController()->isDragging());
}

TEST_F(LayoutProviderTest, ResizeAnswerActsOnTheCurrentTab) {
  create();
  layout->switchTab(TabType::tools);
  resize({1200, 800});
  EXPECT_EQ(layout->layoutTypes().at(TabType::tools), LayoutType::wide);
  EXPECT_EQ(layout->layoutTypes().at(TabType::settings), LayoutType::normal);
  EXPECT_TRUE(layout->savedNormalArrangements().count(TabType::tools));
}

TEST_F(LayoutProviderTest, PreviewDropInTheNormalLayoutOnlyEndsTheDrag) {
  create();
  auto drag = layout->dragController();
  drag->startDrag(S::profileSettings, 0, 1);
  layout->dropSectionOnCameraPreview();
  EXPECT_FALSE(drag->isDragging());
  EXPECT_EQ(stored(TabType::settings, LayoutType::normal),
            lists(LayoutConfigurationService::createLayoutForTab(TabType::settings, LayoutType::normal)));
  drag->startDrag(S::controlMode, 1, 0);
  EXPECT_TRUE(drag->isDragging());
}

TEST_F(LayoutProviderTest, PreviewDropInTheWideLayoutPutsTheSectionAloneInColumnOne) {
  create({1280, 800});
  layout->dragController()->startDrag(S::profileSettings, 0, 1);
  layout->dropSectionOnCameraPreview();
  EXPECT_EQ(layout->currentLayout(), LayoutType::normal);
  EXPECT_EQ(stored(TabType::settings, LayoutType::normal),
            (Lists{{S::ospProfileSettings, S::streamingFormat, S::controlMode}, {S::profileSettings}}));
  // The wide column keeps its own order.
  EXPECT_EQ(stored(TabType::settings, LayoutType::wide),
            lists(LayoutConfigurationService::createLayoutForTab(TabType::settings, LayoutType::wide)));
}

TEST_F(LayoutProviderTest, AutomaticWideSwitchOneFramePlus100Ms) {
  create();
  watchColumns();
  layout->switchTab(TabType::tools);
  EXPECT_EQ(layout->currentLayout(), LayoutType::normal);
  scheduler.frame();
  scheduler.advance(99);
  EXPECT_EQ(layout->currentLayout(), LayoutType::normal);
  scheduler.advance(1);
  EXPECT_EQ(layout->currentLayout(), LayoutType::wide);
  EXPECT_EQ(shown(), (Lists{{S::firmwareInformation, S::file}}));
  EXPECT_TRUE(layout->savedNormalArrangements().empty());
}

TEST_F(LayoutProviderTest, AutomaticSwitchChecksAgainBeforeActing) {
  create();
  watchColumns();
  layout->toggleSectionVisibility(S::controlMode);
  EXPECT_EQ(shown(), (Lists{{S::ospProfileSettings, S::profileSettings, S::streamingFormat}, {}}));
  scheduler.frame();
  layout->dragController()->startDrag(S::file, 0, 0);
  scheduler.advance(100);
  EXPECT_EQ(layout->currentLayout(), LayoutType::normal);

  // Once the drag has ended the next recomputation schedules the switch again.
  layout->dragController()->cancelDrag();
  scheduler.frame();
  scheduler.advance(100);
  EXPECT_EQ(layout->currentLayout(), LayoutType::wide);

  // Showing the section again leaves the tab wide.
  layout->toggleSectionVisibility(S::controlMode);
  scheduler.frame();
  scheduler.advance(100);
  EXPECT_EQ(layout->currentLayout(), LayoutType::wide);
  EXPECT_EQ(shown(), (Lists{{S::ospProfileSettings, S::profileSettings, S::streamingFormat, S::controlMode}}));
}

TEST_F(LayoutProviderTest, AutomaticSwitchIsDroppedWhenColumnOneShowsASectionAgain) {
  create();
  watchColumns();
  layout->toggleSectionVisibility(S::controlMode);
  scheduler.frame();
  layout->toggleSectionVisibility(S::controlMode);
  scheduler.advance(100);
  EXPECT_EQ(layout->currentLayout(), LayoutType::normal);
}

TEST_F(LayoutProviderTest, SwitchTabToTheSameTabDoesNothing) {
  create();
  layout->dragController()->startDrag(S::controlMode, 1, 0);
  const int before = notifications;
  layout->switchTab(TabType::settings);
  EXPECT_TRUE(layout->dragController()->isDragging());
  EXPECT_EQ(notifications, before);
  layout->switchTab(TabType::tools);
  EXPECT_FALSE(layout->dragController()->isDragging());
  EXPECT_EQ(container->read(currentTabProvider), TabType::tools);
}

TEST_F(LayoutProviderTest, VisibilityIsPerTabAndFollowsTheFamily) {
  create();
  layout->toggleSectionVisibility(S::profileSettings);
  EXPECT_FALSE(container->read(sectionVisibilityProvider(S::profileSettings)));
  EXPECT_TRUE(layout->isSectionVisible(S::streamingFormat));
  layout->switchTab(TabType::tools);
  EXPECT_TRUE(container->read(sectionVisibilityProvider(S::profileSettings)));
  layout->switchTab(TabType::settings);
  EXPECT_FALSE(layout->isSectionVisible(S::profileSettings));
  // Hiding keeps the section in the stored columns.
  EXPECT_EQ(stored(TabType::settings, LayoutType::normal)[0],
            (List{S::ospProfileSettings, S::profileSettings, S::streamingFormat}));
}

struct HiddenMoveCase {
  const char* name;
  std::set<SectionType> hidden;
  std::function<void(LayoutProvider&)> action;
  Lists expected;
};

class LayoutHiddenMoveTest : public LayoutProviderTest, public ::testing::WithParamInterface<HiddenMoveCase> {};

TEST_P(LayoutHiddenMoveTest, MovesAmongVisibleSectionsKeepHiddenOnesInPlace) {
  const auto& c = GetParam();
  create();
  for (SectionType section : c.hidden) layout->toggleSectionVisibility(section);
  c.action(*layout);
  EXPECT_EQ(stored(TabType::settings, LayoutType::normal), c.expected);
  EXPECT_FALSE(layout->dragController()->isDragging());
}

void drag(LayoutProvider& layout, SectionType section, int column, int index, int targetColumn, int target) {
  layout.dragController()->startDrag(section, column, index);
  layout.dragController()->updateHover(targetColumn, target);
  layout.performDrop();
}

constexpr S OSP = S::ospProfileSettings;
constexpr S PRO = S::profileSettings;
constexpr S STR = S::streamingFormat;
constexpr S CTL = S::controlMode;

INSTANTIATE_TEST_SUITE_P(
    HiddenSets, LayoutHiddenMoveTest,
    ::testing::Values(
        HiddenMoveCase{"UpPastHidden", {PRO}, [](LayoutProvider& l) { l.moveUp(0, 1); }, {{STR, OSP, PRO}, {CTL}}},
        HiddenMoveCase{"DownPastHidden", {PRO}, [](LayoutProvider& l) { l.moveDown(0, 0); }, {{PRO, STR, OSP}, {CTL}}},
        HiddenMoveCase{
            "DownFromLastVisible", {STR}, [](LayoutProvider& l) { l.moveDown(0, 1); }, {{OSP, PRO, STR}, {CTL}}},
        HiddenMoveCase{
            "UpFromFirstVisible", {OSP}, [](LayoutProvider& l) { l.moveUp(0, 0); }, {{OSP, PRO, STR}, {CTL}}},
        HiddenMoveCase{"OnlyOneVisible",
                       {OSP, PRO},
                       [](LayoutProvider& l) {
                         l.moveUp(0, 0);
                         l.moveDown(0, 0);
                       },
                       {{OSP, PRO, STR}, {CTL}}},
        HiddenMoveCase{"DropBeforeVisible",
                       {PRO},
                       [](LayoutProvider& l) { drag(l, CTL, 1, 0, 0, 1); },
                       {{OSP, PRO, CTL, STR}, {}}},
        HiddenMoveCase{
            "DropAtVisibleEnd", {STR}, [](LayoutProvider& l) { drag(l, CTL, 1, 0, 0, 2); }, {{OSP, PRO, CTL, STR}, {}}},
        HiddenMoveCase{"DropIntoColumnShowingNothing",
                       {CTL},
                       [](LayoutProvider& l) { drag(l, OSP, 0, 0, 1, 0); },
                       {{PRO, STR}, {CTL, OSP}}},
        HiddenMoveCase{
            "ReorderPastHidden", {PRO}, [](LayoutProvider& l) { drag(l, OSP, 0, 0, 0, 2); }, {{PRO, STR, OSP}, {CTL}}},
        HiddenMoveCase{
            "DropBeyondVisible", {PRO}, [](LayoutProvider& l) { drag(l, OSP, 0, 0, 0, 3); }, {{OSP, PRO, STR}, {CTL}}},
        HiddenMoveCase{
            "NoHiddenSections", {}, [](LayoutProvider& l) { drag(l, OSP, 0, 0, 1, 1); }, {{PRO, STR}, {CTL, OSP}}}),
    [](const ::testing::TestParamInfo<HiddenMoveCase>& info) { return std::string(info.param.name); });

TEST_F(LayoutProviderTest, DeveloperModeRebuildsEveryLayoutAndEndsTheDrag) {
  create();
  layout->switchTab(TabType::tools);
  enableDeveloperMode(true);
  EXPECT_EQ(stored(TabType::tools, LayoutType::normal),
            (Lists{{S::firmwareInformation, S::file, S::developerTool}, {}}));
  EXPECT_EQ(stored(TabType::tools, LayoutType::wide), (Lists{{S::firmwareInformation, S::file, S::developerTool}}));

  // An arrangement, a saved arrangement and a drag exist when the mode is switched off.
  drag(*layout, S::developerTool, 0, 2, 1, 0);
  ASSERT_EQ(stored(TabType::tools, LayoutType::normal), (Lists{{S::firmwareInformation, S::file}, {S::developerTool}}));
  resize({1200, 800});
  ASSERT_EQ(layout->currentLayout(), LayoutType::wide);
  layout->dragController()->startDrag(S::developerTool, 0, 2);

  enableDeveloperMode(false);
  EXPECT_FALSE(layout->dragController()->isDragging());
  EXPECT_EQ(layout->currentLayout(), LayoutType::wide);
  EXPECT_EQ(stored(TabType::tools, LayoutType::wide), (Lists{{S::firmwareInformation, S::file}}));
  resize({1920, 1080});
  EXPECT_EQ(layout->currentLayout(), LayoutType::normal);
  EXPECT_EQ(stored(TabType::tools, LayoutType::normal), (Lists{{S::firmwareInformation, S::file}, {}}));
  for (TabType tab : kAllTabs) {
    for (LayoutType type : kAllLayoutTypes) {
      for (const auto& column : layout->columnsOf(tab, type)) {
        EXPECT_EQ(std::count(column.sections.begin(), column.sections.end(), S::developerTool), 0);
      }
    }
  }
}

TEST_F(LayoutProviderTest, KeysThatDoNotSwitchTheModeKeepTheArrangement) {
  create();
  layout->moveDown(0, 0);
  const Lists arranged = stored(TabType::settings, LayoutType::normal);
  auto notifier = container->read(developerModeProvider);
  notifier->processKeyPress(DeveloperModeNotifier::enableSequence()[0]);
  notifier->processKeyPress("Q");
  // Typing the disable sequence while off publishes the disabled state again: no rebuild.
  for (const auto& key : DeveloperModeNotifier::disableSequence()) notifier->processKeyPress(key);
  EXPECT_EQ(stored(TabType::settings, LayoutType::normal), arranged);
}

TEST_F(LayoutProviderTest, DisposeReleasesTheScrollHolders) {
  create();
  auto holder = layout->columnsOf(TabType::tools, LayoutType::wide)[0].scrollController;
  container.reset();
  EXPECT_TRUE(holder->disposed());
}

}  // namespace
}  // namespace kv
