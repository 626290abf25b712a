#include "presentation/widgets/layout/layout_column.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/layout/layout_section.h"
#include "presentation/widgets/layout/layout_view_factories.h"
#include "presentation/widgets/layout/layout_view_test_support.h"
#include "support/event_loop.h"

namespace kv {
namespace {

using S = SectionType;

const QColor kOrange = argb(0xFFF56323);

// The page behind the columns paints the theme's background, as the home screen does.
class ThemePage : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), themeColors().primaryColor); }
};

// 0xFF242424 at `opacity` over `background`.
QColor darkOver(const QColor& background, double opacity) {
  auto mix = [opacity](int channel) { return static_cast<int>(std::lround(channel * (1 - opacity) + 0x24 * opacity)); };
  return QColor(mix(background.red()), mix(background.green()), mix(background.blue()));
}

::testing::AssertionResult sameColour(const QColor& seen, const QColor& expected) {
  const bool close = std::abs(seen.red() - expected.red()) <= 2 && std::abs(seen.green() - expected.green()) <= 2 &&
                     std::abs(seen.blue() - expected.blue()) <= 2;
  if (close) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "seen " << seen.name().toStdString() << ", expected "
                                       << expected.name().toStdString();
}

// WCAG contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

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
    host = std::make_unique<ThemePage>();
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

TEST_F(LayoutColumnTest, ColumnSectionAndTitleBarShowTheThemeInEveryTheme) {
  LayoutViewFactories::setSectionContent(S::file, [](QWidget* parent) {
    auto* label = new QLabel("Format:", parent);
    label->setStyleSheet("color: #B5CCD8;");
    label->setFixedHeight(80);
    return label;
  });
  auto column = make(1, {S::file});
  LayoutSection* section = column->sectionWidget(S::file);
  ASSERT_NE(section, nullptr);
  for (const ThemeColors& theme : PredefinedThemes::allThemes()) {
    SCOPED_TRACE(theme.name.toStdString());
    kvtest::run(scope.theme()->changeTheme(theme));
    ASSERT_EQ(themeColors(), theme);
    const QImage page = host->grab().toImage();
    auto pixel = [&](QWidget* widget, QPoint at) { return page.pixelColor(widget->mapTo(host.get(), at)); };
    const QColor columnArea = pixel(column.get(), QPoint(100, column->height() - 20));
    const QColor body = pixel(section->contentArea(), QPoint(section->contentArea()->width() - 12, 8));
    const QColor titleBar = pixel(section->titleBar(), QPoint(250, 3));
    EXPECT_TRUE(sameColour(columnArea, theme.primaryColor));
    EXPECT_TRUE(sameColour(body, darkOver(theme.primaryColor, 0.15)));
    EXPECT_TRUE(sameColour(titleBar, darkOver(theme.primaryColor, 0.3)));
    // The light labels read on their section as the theme's colours give.
    EXPECT_GT(contrast(argb(colors::kText), body), 4.5);
  }
}

TEST_F(LayoutColumnTest, TheDragImageShowsTheTitleAndForOspThePlace) {
  auto column = make(0, {S::ospProfileSettings, S::file});
  const QPixmap image = column->sectionWidget(S::ospProfileSettings)->renderDragImage();
  EXPECT_GE(image.width(), LayoutSection::kWidth);
  EXPECT_GE(image.height(), LayoutSection::kTitleHeight);
}

}  // namespace
}  // namespace kv
