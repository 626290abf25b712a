#include "presentation/widgets/layout/layout_column.h"

#include <gtest/gtest.h>

#include <QTest>

#include "presentation/widgets/layout/layout_section.h"
#include "presentation/widgets/layout/layout_view_factories.h"
#include "presentation/widgets/layout/layout_view_test_support.h"
#include "support/event_loop.h"

namespace kv {
namespace {

using S = SectionType;

const QColor kOrange = argb(0xFFF56323);

TEST(DropZoneLooks, FollowTheDragAndTheIndicator) {
  const IndicatorPosition dragAt{1, 2, false};
  const IndicatorPosition moveAt{1, 2, true};
  // Regular zone.
  EXPECT_EQ(regularDropZoneLook(false, std::nullopt, 1, 2).height, 4);
  EXPECT_EQ(regularDropZoneLook(false, std::nullopt, 1, 2).fill, QColor(Qt::transparent));
  EXPECT_EQ(regularDropZoneLook(false, moveAt, 1, 2).fill, kOrange);
  EXPECT_EQ(regularDropZoneLook(false, moveAt, 0, 2).fill, QColor(Qt::transparent));
  const DropZoneLook hovered = regularDropZoneLook(true, dragAt, 1, 2);
  EXPECT_EQ(hovered.height, 90);
  EXPECT_EQ(hovered.fill, withOpacity(kOrange, 0.6));
  EXPECT_EQ(hovered.borderWidth, 2);
  EXPECT_EQ(hovered.border, withOpacity(kOrange, 0.3));
  EXPECT_TRUE(hovered.plusIcon);
  const DropZoneLook other = regularDropZoneLook(true, dragAt, 1, 3);
  EXPECT_EQ(other.fill, withOpacity(kOrange, 0.3));
  EXPECT_FALSE(other.plusIcon);
  // Large zone.
  EXPECT_FALSE(largeDropZoneLook(false, std::nullopt, 0, 0, false).box);
  EXPECT_EQ(largeDropZoneLook(false, std::nullopt, 0, 0, false).height, 4);
  const DropZoneLook idleBox = largeDropZoneLook(true, std::nullopt, 0, 0, false);
  EXPECT_TRUE(idleBox.box);
  EXPECT_EQ(idleBox.height, 200);
  EXPECT_EQ(idleBox.borderWidth, 1);
  EXPECT_EQ(idleBox.textColor, argb(0xFF707C8E));
  const DropZoneLook over = largeDropZoneLook(true, std::nullopt, 0, 0, true);
  EXPECT_EQ(over.borderWidth, 2);
  EXPECT_EQ(over.textColor, argb(0xFFFFFFFF));
  EXPECT_EQ(over.textWeight, 600);
  // Column frames.
  EXPECT_EQ(columnDecoration(ColumnState::idle).borderWidth, 0);
  EXPECT_EQ(columnDecoration(ColumnState::hovering), (ColumnDecoration{2, kOrange}));
}

class LayoutColumnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LayoutViewFactories::setCameraInformation([](QWidget* parent) {
      auto* panel = new QWidget(parent);
      panel->setObjectName("cameraInformation");
      panel->setFixedHeight(120);
      return panel;
    });
  }
  void TearDown() override { LayoutViewFactories::reset(); }

  std::unique_ptr<LayoutColumn> make(int index, std::vector<S> sections) {
    Columns all(2);
    all[static_cast<size_t>(index)].sections = sections;
    // Inside a window of its own, as in the application (drop sites belong to a window).
    host = std::make_unique<QWidget>();
    host->resize(600, 900);
    auto column = std::make_unique<LayoutColumn>(
        index, sections, scope.drag(), all, [this]() { ++drops; }, nullptr, host.get());
    column->resize(column->width(), 900);
    host->show();
    return column;
  }

  kvtest::LayoutScope scope;
  std::unique_ptr<QWidget> host;
  int drops = 0;
};

TEST_F(LayoutColumnTest, FirstColumnBeginsWithTheCameraInformationAlsoWhenEmpty) {
  auto column = make(0, {});
  ASSERT_NE(column->cameraInformation(), nullptr);
  EXPECT_EQ(column->cameraInformation()->objectName(), "cameraInformation");
  EXPECT_TRUE(column->cameraInformation()->isVisible());
  // Only the large zone: a strip at rest, the "Drop sections here" box during a drag.
  auto zones = column->shownZones();
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0]->kind(), DropZoneKind::large);
  EXPECT_FALSE(zones[0]->look().box);
  scope.drag()->startDrag(S::controlMode, 1, 0);
  EXPECT_TRUE(zones[0]->look().box);
  EXPECT_TRUE(kvtest::waitUntil([&] { return zones[0]->height() == 200; }));
  EXPECT_TRUE(column->canAcceptDrop(0));
}

TEST_F(LayoutColumnTest, EmptyOtherColumnShowsOneZoneOnlyDuringADrag) {
  auto column = make(1, {});
  EXPECT_EQ(column->cameraInformation(), nullptr);
  EXPECT_TRUE(column->shownZones().empty());
  scope.drag()->startDrag(S::file, 0, 0);
  auto zones = column->shownZones();
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0]->position(), 0);
  EXPECT_EQ(zones[0]->kind(), DropZoneKind::regular);
  EXPECT_EQ(zones[0]->look().height, 90);

  // A drop there is reported; leaving clears the hover.
  std::unique_ptr<QMimeData> data(createSectionMimeData(S::file));
  EXPECT_TRUE(kvtest::dragOver(zones[0], data.get(), QPointF(10, 10)));
  EXPECT_EQ(scope.drag()->state().hoveredTarget, (DropTarget{1, 0}));
  EXPECT_TRUE(zones[0]->look().plusIcon);
  kvtest::dragLeave(zones[0]);
  EXPECT_FALSE(scope.drag()->isHovering());
  EXPECT_TRUE(kvtest::dragOver(zones[0], data.get(), QPointF(10, 10)));
  EXPECT_TRUE(kvtest::dropOn(zones[0], data.get(), QPointF(10, 10)));
  EXPECT_EQ(drops, 1);

  // Without a drag the zone takes nothing.
  scope.drag()->cancelDrag();
  EXPECT_TRUE(column->shownZones().empty());
  EXPECT_FALSE(column->canAcceptDrop(0));
}

TEST_F(LayoutColumnTest, KeepsOneWidgetPerSectionAcrossRebuilds) {
  auto column = make(0, {S::file, S::firmwareInformation});
  LayoutSection* file = column->sectionWidget(S::file);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->width(), LayoutSection::kWidth);
  EXPECT_EQ(file->titleBar()->accessibleName(), "Draggable section: File");
  Columns all(2);
  all[0].sections = {S::firmwareInformation, S::file};
  column->setColumn(0, all[0].sections, all, nullptr);
  EXPECT_EQ(column->sectionWidget(S::file), file);
  EXPECT_EQ(file->index(), 1);
  EXPECT_FALSE(file->canMoveDown());
  // A section that leaves the column is hidden, not destroyed.
  all[0].sections = {S::firmwareInformation};
  column->setColumn(0, all[0].sections, all, nullptr);
  EXPECT_EQ(column->sectionWidget(S::file), nullptr);
  EXPECT_FALSE(file->isVisible());
}

TEST_F(LayoutColumnTest, TheDragImageShowsTheTitleAndForOspThePlace) {
  auto column = make(0, {S::ospProfileSettings, S::file});
  const QPixmap image = column->sectionWidget(S::ospProfileSettings)->renderDragImage();
  EXPECT_GE(image.width(), LayoutSection::kWidth);
  EXPECT_GE(image.height(), LayoutSection::kTitleHeight);
}

}  // namespace
}  // namespace kv
