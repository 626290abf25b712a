/*
 * Checks the area that shows either the simulation grid or the settings and tools columns with a
 * logo in the corner. setTab on the area picks between grid and columns, while the layout holder
 * in the scope decides which columns and sections are there; the tests change the holder and read
 * the shown columns back. Section widgets come from a pool, so pointers are compared to see that a
 * widget is reused. A ScriptedDrag has to exist before dragHandle starts the drag, because its
 * callback plays the moves of that drag.
 */
#include "presentation/widgets/content/content_area.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QTest>

#include "presentation/widgets/content/content_view_factories.h"
#include "presentation/widgets/content/settings_and_tools_content.h"
#include "presentation/widgets/layout/layout_column.h"
#include "presentation/widgets/layout/layout_section.h"
#include "presentation/widgets/layout/layout_view_test_support.h"
#include "support/event_loop.h"

namespace kv {
namespace {

class ContentAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered before an area is built, so that it gets these plain named widgets, which the
    // tests recognise by object name.
    ContentViewFactories::setSimulationContent([](QWidget* parent) {
      auto* grid = new QWidget(parent);
      grid->setObjectName("grid");
      return grid;
    });
    ContentViewFactories::setCameraPreview([](QWidget* parent) {
      auto* preview = new QWidget(parent);
      preview->setObjectName("preview");
      return preview;
    });
  }
  // The factories are static and outlive the fixture, so without the reset they would carry over
  // into later tests.
  void TearDown() override { ContentViewFactories::reset(); }

  std::unique_ptr<ContentArea> build(TabType tab) {
    auto area = std::make_unique<ContentArea>(tab);
    area->resize(1800, 1000);
    area->show();
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return the area.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(area.get()));
    return area;
  }

  kvtest::LayoutScope scope;
};

TEST_F(ContentAreaTest, SimulationTabShowsTheGridAndNoLogo) {
  auto area = build(TabType::simulation);
  ASSERT_NE(area->simulationContent(), nullptr);
  EXPECT_EQ(area->simulationContent()->objectName(), "grid");
  EXPECT_TRUE(area->simulationContent()->isVisible());
  EXPECT_FALSE(area->settingsAndToolsContent()->isVisible());
  EXPECT_FALSE(area->logoWidget()->isVisible());
}

TEST_F(ContentAreaTest, SettingsAndToolsShowTheColumnsWithTheLogoBottomRight) {
  auto area = build(TabType::settings);
  // The grid is made when its tab is first shown: null here, present after setTab(simulation)
  // below.
  EXPECT_EQ(area->simulationContent(), nullptr);
  EXPECT_TRUE(area->settingsAndToolsContent()->isVisible());
  EXPECT_EQ(area->settingsAndToolsContent()->shownColumns().size(), 2u);
  EXPECT_EQ(area->settingsAndToolsContent()->cameraPreview()->objectName(), "preview");
  LogoWidget* logo = area->logoWidget();
  EXPECT_TRUE(logo->isVisible());
  // QRect::right() is x + width - 1, so a margin of 12 in a width of 1800 puts the edge at 1787,
  // and in a height of 1000 the bottom at 987.
  EXPECT_EQ(logo->geometry().right(), area->width() - 12 - 1);
  EXPECT_EQ(logo->geometry().bottom(), area->height() - 12 - 1);

  area->setTab(TabType::simulation);
  EXPECT_FALSE(logo->isVisible());
  EXPECT_TRUE(area->simulationContent()->isVisible());
  area->setTab(TabType::tools);
  EXPECT_TRUE(logo->isVisible());
  // Leaving the tab hides the grid but keeps it, so simulationContent() still returns it.
  EXPECT_FALSE(area->simulationContent()->isVisible());
}

TEST_F(ContentAreaTest, ColumnsFollowTheLayoutHolderWithTheSameSectionWidgets) {
  auto area = build(TabType::settings);
  SettingsAndToolsContent* content = area->settingsAndToolsContent();
  // Kept to compare with later: hiding, showing and switching tabs must all lead back to this same
  // widget.
  LayoutSection* control = content->sectionPool()->existing(SectionType::controlMode);
  ASSERT_NE(control, nullptr);
  // Hiding the second column's only section leaves it empty; showing it again brings the widget back.
  scope.layout()->toggleSectionVisibility(SectionType::controlMode);
  EXPECT_EQ(content->shownColumns().at(1)->sectionWidget(SectionType::controlMode), nullptr);
  // The column has let go of the widget, but it still exists hidden, so the pointer may be used.
  EXPECT_FALSE(control->isVisible());
  scope.layout()->toggleSectionVisibility(SectionType::controlMode);
  EXPECT_EQ(content->shownColumns().at(1)->sectionWidget(SectionType::controlMode), control);

  // The Tools tab's sections get widgets of their own.
  scope.layout()->switchTab(TabType::tools);
  LayoutColumn* first = content->shownColumns().at(0);
  EXPECT_NE(first->sectionWidget(SectionType::firmwareInformation), nullptr);
  EXPECT_NE(first->sectionWidget(SectionType::file), nullptr);
  EXPECT_FALSE(control->isVisible());
  scope.layout()->switchTab(TabType::settings);
  EXPECT_EQ(content->sectionPool()->existing(SectionType::controlMode), control);
  EXPECT_TRUE(control->isVisible());
}

TEST_F(ContentAreaTest, DropOnThePreviewInTheWideLayoutReturnsToTwoColumns) {
  auto area = build(TabType::settings);
  SettingsAndToolsContent* content = area->settingsAndToolsContent();
  scope.layout()->setLayout(LayoutType::wide);
  // The wide layout has one column; dropping on the preview is what brings the second one back.
  ASSERT_EQ(content->shownColumns().size(), 1u);
  LayoutSection* profile = content->sectionPool()->existing(SectionType::profileSettings);
  ASSERT_NE(profile, nullptr);
  // Plays the drag from inside, once dragHandle has started it. The zone is visible during a drag
  // and hidden again afterwards, so its visibility has to be checked in here.
  kvtest::ScriptedDrag session([&](QDrag& drag) {
    CameraPreviewDropZone* zone = content->previewDropZone();
    EXPECT_TRUE(zone->isVisible());
    EXPECT_TRUE(kvtest::dragOver(zone, drag.mimeData(), QPointF(30, 30)));
    EXPECT_TRUE(kvtest::dropOn(zone, drag.mimeData(), QPointF(30, 30)));
    return Qt::MoveAction;
  });
  kvtest::dragHandle(profile->titleBar());
  EXPECT_EQ(session.runs, 1);
  EXPECT_EQ(scope.layout()->currentLayout(), LayoutType::normal);
  ASSERT_EQ(content->shownColumns().size(), 2u);
  // The dropped section is the only one in the new column, and its widget has moved there instead
  // of being made again.
  EXPECT_EQ(content->shownColumns().at(1)->sections(), std::vector<SectionType>{SectionType::profileSettings});
  EXPECT_EQ(content->shownColumns().at(1)->sectionWidget(SectionType::profileSettings), profile);
  EXPECT_FALSE(content->previewDropZone()->isVisible());
}

TEST_F(ContentAreaTest, PreviewDropZoneFadesInOnHoverAndOutOnLeave) {
  auto area = build(TabType::settings);
  SettingsAndToolsContent* content = area->settingsAndToolsContent();
  LayoutSection* profile = content->sectionPool()->existing(SectionType::profileSettings);
  ASSERT_NE(profile, nullptr);
  std::vector<double> shown;
  kvtest::ScriptedDrag session([&](QDrag& drag) {
    CameraPreviewDropZone* zone = content->previewDropZone();
    EXPECT_EQ(zone->presence(), 0.0);
    EXPECT_EQ(zone->fill(), QColor(Qt::transparent));
    EXPECT_TRUE(kvtest::dragOver(zone, drag.mimeData(), QPointF(30, 30)));
    // The hovered look is decided at once; painting eases into it.
    EXPECT_EQ(zone->fill(), withOpacity(argb(0xFFF56323), 0.3));
    EXPECT_EQ(zone->borderWidth(), 2);
    EXPECT_LT(zone->presence(), 1.0);
    // The condition also records the presence at each poll, so the wait itself collects the steps
    // of the fade.
    EXPECT_TRUE(kvtest::waitUntil([&] {
      shown.push_back(zone->presence());
      return zone->presence() == 1.0;
    }));
    kvtest::dragLeave(zone);
    // Leaving works like entering: the fill changes at once, while the presence still has to run
    // down from above 0.
    EXPECT_EQ(zone->fill(), QColor(Qt::transparent));
    EXPECT_GT(zone->presence(), 0.0);
    EXPECT_TRUE(kvtest::waitUntil([&] { return zone->presence() == 0.0; }));
    return Qt::IgnoreAction;
  });
  kvtest::dragHandle(profile->titleBar());
  EXPECT_EQ(session.runs, 1);
  // Steps in between, rising.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](double p) { return p > 0 && p < 1; }));
}

}  // namespace
}  // namespace kv
