#include "presentation/widgets/layout/layout_section.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QWindow>

#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/interactive_button.h"
#include "presentation/widgets/common/expandable_section.h"
#include "presentation/widgets/content/settings_and_tools_content.h"
#include "presentation/widgets/layout/layout_column.h"
#include "presentation/widgets/layout/layout_view_test_support.h"
#include "support/event_loop.h"

namespace kv {
namespace {

using S = SectionType;
using List = std::vector<SectionType>;

std::vector<List> lists(const Columns& columns) {
  std::vector<List> out;
  for (const auto& column : columns) out.push_back(column.sections);
  return out;
}

// The Settings tab's columns beside the preview, in a shown window.
class SectionViewsTest : public ::testing::Test {
 protected:
  explicit SectionViewsTest(WindowSize size = {1920, 1080}) : scope(size) {}  // coawait-ok: two doubles

  void SetUp() override {
    window.resize(1700, 1000);
    content = new SettingsAndToolsContent(&window);
    content->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  LayoutColumn* column(int index) const { return content->shownColumns().at(static_cast<size_t>(index)); }
  LayoutSection* section(S type) const { return content->sectionPool()->existing(type); }
  std::vector<List> shown() { return lists(scope.container().read(currentColumnsProvider)); }

  kvtest::LayoutScope scope;
  QWidget window;
  SettingsAndToolsContent* content = nullptr;
};

TEST_F(SectionViewsTest, DraggingASectionOntoAnotherColumnsZoneMovesTheSameWidgetThere) {
  ASSERT_EQ(shown(),
            (std::vector<List>{{S::ospProfileSettings, S::profileSettings, S::streamingFormat}, {S::controlMode}}));
  LayoutSection* streaming = section(S::streamingFormat);
  ASSERT_NE(streaming, nullptr);
  ASSERT_EQ(column(0)->sectionWidget(S::streamingFormat), streaming);

  bool sawZones = false;
  kvtest::ScriptedDrag session([&](QDrag& drag) {
    auto drag_ = scope.drag();
    EXPECT_TRUE(drag_->isDragging());
    EXPECT_EQ(drag_->state().currentDrag->section, S::streamingFormat);
    // The dragged section is shown as a placeholder at half opacity.
    EXPECT_TRUE(streaming->titleBar()->showsPlaceholder());
    EXPECT_DOUBLE_EQ(streaming->contentOpacity(), 0.5);
    // Column 1: a regular zone before "Control Mode", the large box after it.
    SectionDropZone* before = column(1)->zoneAt(0);
    SectionDropZone* end = column(1)->zoneAt(1);
    sawZones =
        before && end && before->look().height == 90 && end->kind() == DropZoneKind::large && end->look().height == 200;
    EXPECT_TRUE(kvtest::dragOver(end, drag.mimeData(), QPointF(100, 50)));
    EXPECT_EQ(drag_->state().hoveredTarget, (DropTarget{1, 1}));
    EXPECT_EQ(drag_->getColumnState(1), ColumnState::hovering);
    EXPECT_EQ(column(1)->decoration(), columnDecoration(ColumnState::hovering));
    EXPECT_TRUE(end->look().borderWidth == 2 && end->look().textWeight == 600);
    EXPECT_TRUE(kvtest::dropOn(end, drag.mimeData(), QPointF(100, 50)));
    return Qt::MoveAction;
  });
  kvtest::dragHandle(streaming->titleBar());

  EXPECT_EQ(session.runs, 1);
  EXPECT_TRUE(sawZones);
  EXPECT_FALSE(scope.drag()->isDragging());
  EXPECT_EQ(shown(),
            (std::vector<List>{{S::ospProfileSettings, S::profileSettings}, {S::controlMode, S::streamingFormat}}));
  // The very same widget now stands in column 1, and the column shows it.
  EXPECT_EQ(section(S::streamingFormat), streaming);
  EXPECT_EQ(column(1)->sectionWidget(S::streamingFormat), streaming);
  EXPECT_EQ(column(0)->sectionWidget(S::streamingFormat), nullptr);
  EXPECT_TRUE(streaming->isVisible());
  EXPECT_EQ(streaming->columnIndex(), 1);
  EXPECT_EQ(streaming->index(), 1);
  EXPECT_FALSE(streaming->titleBar()->showsPlaceholder());
  // At rest the columns show no drop zone but the first column's end strip.
  EXPECT_EQ(column(1)->shownZones().size(), 2u);  // 4-pixel strips after each section
  for (auto* zone : column(1)->shownZones()) EXPECT_EQ(zone->look().height, 4);
}

TEST_F(SectionViewsTest, ADragThatNothingAcceptsEndsWithoutChange) {
  kvtest::ScriptedDrag session([&](QDrag&) { return Qt::IgnoreAction; });
  kvtest::dragHandle(section(S::profileSettings)->titleBar());
  EXPECT_EQ(session.runs, 1);
  EXPECT_FALSE(scope.drag()->isDragging());
  EXPECT_EQ(shown()[0], (List{S::ospProfileSettings, S::profileSettings, S::streamingFormat}));
}

TEST_F(SectionViewsTest, ASectionNeverAcceptsItselfAndOffersTheHalfUnderThePointer) {
  LayoutSection* profile = section(S::profileSettings);
  LayoutSection* streaming = section(S::streamingFormat);
  LayoutSection* control = section(S::controlMode);
  kvtest::ScriptedDrag session([&](QDrag& drag) {
    auto controller = scope.drag();
    // Its own box records nothing.
    EXPECT_FALSE(kvtest::dragOver(profile, drag.mimeData(), QPointF(100, profile->height() * 0.75)));
    EXPECT_FALSE(controller->state().hoveredTarget.has_value());
    // The neighbour's half next to the dragged section records nothing either.
    EXPECT_TRUE(kvtest::dragOver(streaming, drag.mimeData(), QPointF(100, 5)));
    EXPECT_FALSE(controller->state().hoveredTarget.has_value());
    // Lower half of "Streaming Format" (position 2) offers position 3, upper half of "Control Mode" 0.
    EXPECT_TRUE(kvtest::dragOver(streaming, drag.mimeData(), QPointF(100, streaming->height() - 5)));
    EXPECT_EQ(controller->state().hoveredTarget, (DropTarget{0, 3}));
    kvtest::dragLeave(streaming);
    EXPECT_FALSE(controller->state().hoveredTarget.has_value());
    EXPECT_TRUE(kvtest::dragOver(control, drag.mimeData(), QPointF(100, 5)));
    EXPECT_EQ(controller->state().hoveredTarget, (DropTarget{1, 0}));
    EXPECT_TRUE(kvtest::dropOn(control, drag.mimeData(), QPointF(100, 5)));
    return Qt::MoveAction;
  });
  kvtest::dragHandle(profile->titleBar());
  EXPECT_EQ(shown(),
            (std::vector<List>{{S::ospProfileSettings, S::streamingFormat}, {S::profileSettings, S::controlMode}}));
  EXPECT_EQ(column(1)->sectionWidget(S::profileSettings), profile);
}

TEST_F(SectionViewsTest, MoveButtonsMoveTheSectionAndKnowTheColumnEnds) {
  LayoutSection* osp = section(S::ospProfileSettings);
  LayoutSection* streaming = section(S::streamingFormat);
  EXPECT_FALSE(osp->moveUpButton()->isClickable());
  EXPECT_EQ(osp->moveUpButton()->accessibleDescription(), "Cannot move up - already at top");
  EXPECT_TRUE(osp->moveDownButton()->isClickable());
  EXPECT_FALSE(streaming->moveDownButton()->isClickable());
  EXPECT_EQ(streaming->moveDownButton()->accessibleDescription(), "Cannot move down - already at bottom");
  EXPECT_EQ(streaming->moveUpButton()->accessibleDescription(), "Move this section up in the column");

  QTest::mouseClick(osp->moveDownButton(), Qt::LeftButton);
  EXPECT_EQ(shown()[0], (List{S::profileSettings, S::ospProfileSettings, S::streamingFormat}));
  EXPECT_EQ(column(0)->sectionWidget(S::ospProfileSettings), osp);
  EXPECT_EQ(osp->index(), 1);
  EXPECT_TRUE(osp->moveUpButton()->isClickable());

  QTest::mouseClick(streaming->moveUpButton(), Qt::LeftButton);
  EXPECT_EQ(shown()[0], (List{S::profileSettings, S::streamingFormat, S::ospProfileSettings}));
  // The last section's disabled down button changes nothing.
  QTest::mouseClick(osp->moveDownButton(), Qt::LeftButton);
  EXPECT_EQ(shown()[0], (List{S::profileSettings, S::streamingFormat, S::ospProfileSettings}));
}

TEST_F(SectionViewsTest, RestingOnAMoveButtonDrawsTheMoveLine) {
  LayoutSection* profile = section(S::profileSettings);
  kvtest::hover(profile->moveUpButton());
  SectionDropZone* line = column(0)->zoneAt(0);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->look().height, 4);
  EXPECT_EQ(line->look().fill, argb(colors::kAccentOrange));
  kvtest::unhover(profile->moveUpButton());
  EXPECT_EQ(column(0)->zoneAt(0), nullptr);

  // The second-to-last section's down button previews the place after the last section.
  kvtest::hover(profile->moveDownButton());
  SectionDropZone* end = column(0)->zoneAt(3);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->kind(), DropZoneKind::regular);
  EXPECT_EQ(end->look().fill, argb(colors::kAccentOrange));
  kvtest::unhover(profile->moveDownButton());
}

TEST_F(SectionViewsTest, TheDraggedSectionsNeighbourPositionsHaveNoZone) {
  kvtest::ScriptedDrag session([&](QDrag&) -> Qt::DropAction {
    LayoutColumn* first = column(0);
    EXPECT_NE(first->zoneAt(0), nullptr);
    EXPECT_EQ(first->zoneAt(1), nullptr);
    EXPECT_EQ(first->zoneAt(2), nullptr);
    EXPECT_TRUE(first->zoneAt(3) && first->zoneAt(3)->kind() == DropZoneKind::large);
    EXPECT_FALSE(first->canAcceptDrop(1));
    EXPECT_FALSE(first->canAcceptDrop(2));
    // The drag's source column has the half-opacity border.
    EXPECT_EQ(first->decoration(), (ColumnDecoration{2, withOpacity(argb(colors::kAccentOrange), 0.5)}));
    return Qt::IgnoreAction;
  });
  kvtest::dragHandle(section(S::profileSettings)->titleBar());
  EXPECT_EQ(session.runs, 1);
}

TEST_F(SectionViewsTest, CollapsingHidesTheContentAndKeepsTheTitleBar) {
  LayoutSection* streaming = section(S::streamingFormat);
  ASSERT_TRUE(streaming->isExpanded());
  EXPECT_EQ(streaming->expandButton()->accessibleName(), "Collapse section");
  QTest::mouseClick(streaming->expandButton(), Qt::LeftButton);
  EXPECT_FALSE(streaming->isExpanded());
  EXPECT_EQ(streaming->expandButton()->accessibleDescription(), "Click to expand this section");
  EXPECT_TRUE(kvtest::waitUntil([&] { return streaming->contentArea()->height() == 0; }));
  EXPECT_EQ(streaming->titleBar()->height(), LayoutSection::kTitleHeight);
  EXPECT_TRUE(streaming->moveUpButton()->isVisible());

  QTest::mouseClick(streaming->expandButton(), Qt::LeftButton);
  EXPECT_TRUE(kvtest::waitUntil([&] { return streaming->contentArea()->height() > 0; }));
}

// The OSP hint draws its box inside the window (a tooltip window of its own reads as a black
// box on an X server without a compositor), beside the icon, in its white and orange.
TEST_F(SectionViewsTest, TheOspHintShowsItsBoxInsideTheWindowWhileHovered) {
  QWidget* extras = section(S::ospProfileSettings)->extras();
  ASSERT_NE(extras, nullptr);
  QTest::mouseMove(window.windowHandle(), extras->mapTo(&window, extras->rect().center()));
  auto* hint = qobject_cast<CustomHoverTooltip*>(extras);
  ASSERT_NE(hint, nullptr);
  QWidget* box = hint->tooltipBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->window(), &window);
  EXPECT_TRUE(window.rect().contains(box->geometry()));
  auto* label = box->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "OSP: On Sensor Profile");
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(shot.pixelColor(box->geometry().topLeft() + QPoint(5, 5)), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(box->geometry().topLeft() + QPoint(0, 5)), argb(0xFFF56323));
  QTest::mouseMove(window.windowHandle(), QPoint(5, window.height() - 5));
  EXPECT_EQ(hint->tooltipBox(), nullptr);
}

TEST_F(SectionViewsTest, DroppingOnThePreviewShowsAndUsesItsZone) {
  CameraPreviewDropZone* zone = content->previewDropZone();
  EXPECT_FALSE(zone->isVisible());
  kvtest::ScriptedDrag session([&](QDrag& drag) {
    EXPECT_TRUE(zone->isVisible());
    EXPECT_FALSE(zone->isHovered());
    EXPECT_TRUE(kvtest::dragOver(zone, drag.mimeData(), QPointF(20, 20)));
    EXPECT_TRUE(zone->isHovered());
    EXPECT_EQ(zone->fill(), withOpacity(argb(colors::kAccentOrange), 0.3));
    kvtest::dragLeave(zone);
    EXPECT_FALSE(zone->isHovered());
    EXPECT_EQ(zone->fill(), QColor(Qt::transparent));
    EXPECT_TRUE(kvtest::dragOver(zone, drag.mimeData(), QPointF(20, 20)));
    EXPECT_TRUE(kvtest::dropOn(zone, drag.mimeData(), QPointF(20, 20)));
    return Qt::MoveAction;
  });
  kvtest::dragHandle(section(S::streamingFormat)->titleBar());
  // In the normal layout the drop on the preview only ends the drag.
  EXPECT_FALSE(scope.drag()->isDragging());
  EXPECT_FALSE(zone->isVisible());
  EXPECT_EQ(shown()[0], (List{S::ospProfileSettings, S::profileSettings, S::streamingFormat}));
}

class SmallWindowSectionTest : public SectionViewsTest {
 protected:
  SmallWindowSectionTest() : SectionViewsTest({1280, 720}) {}
};

TEST_F(SmallWindowSectionTest, DraggingIsDisabledWithItsHintButMoveButtonsWork) {
  ASSERT_TRUE(kvtest::waitUntil([&] { return !scope.layout()->isDragEnabled(); }));
  ASSERT_EQ(scope.layout()->currentLayout(), LayoutType::wide);
  ASSERT_EQ(content->shownColumns().size(), 1u);
  LayoutSection* control = section(S::controlMode);
  ASSERT_NE(control, nullptr);
  EXPECT_FALSE(control->isDragEnabled());
  EXPECT_EQ(control->titleBar()->accessibleName(), "Section: Control Mode");
  EXPECT_EQ(control->titleBar()->accessibleDescription(), "Dragging is disabled when window is too small");

  kvtest::ScriptedDrag session(nullptr);
  kvtest::dragHandle(control->titleBar());
  EXPECT_EQ(session.runs, 0);
  EXPECT_FALSE(scope.drag()->isDragging());

  // Even with a drag in progress the section takes no drop.
  scope.drag()->startDrag(S::ospProfileSettings, 0, 0);
  std::unique_ptr<QMimeData> data(createSectionMimeData(S::ospProfileSettings));
  EXPECT_FALSE(control->acceptsDrag(data.get()));
  EXPECT_FALSE(control->acceptDrops());
  scope.drag()->cancelDrag();

  QTest::mouseClick(control->moveUpButton(), Qt::LeftButton);
  EXPECT_EQ(shown()[0], (List{S::ospProfileSettings, S::profileSettings, S::controlMode, S::streamingFormat}));
}

TEST(SectionDragData, CarriesTheSectionUnderThePrivateType) {
  std::unique_ptr<QMimeData> data(createSectionMimeData(SectionType::file));
  EXPECT_TRUE(data->hasFormat(kSectionMimeType));
  EXPECT_EQ(sectionFromMimeData(data.get()), SectionType::file);
  QMimeData text;
  text.setText("4");
  EXPECT_EQ(sectionFromMimeData(&text), std::nullopt);
  QMimeData wrong;
  wrong.setData(kSectionMimeType, "99");
  EXPECT_EQ(sectionFromMimeData(&wrong), std::nullopt);
}

}  // namespace
}  // namespace kv
