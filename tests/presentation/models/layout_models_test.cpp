/*
 * Checks which sections each tab gets by default, how they spread over columns, and the texts for
 * tabs, sections and layouts. A table crosses the settings, tools and simulation tabs with the
 * normal and wide layouts and with developer mode on and off, and one parameterised test runs it.
 * Further tests make sure that the columns returned by one call are not shared with another, and
 * pin the fixed texts.
 */
#include "presentation/models/layout_models.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using S = SectionType;
using Lists = std::vector<std::vector<SectionType>>;

// Keeps the sections and leaves out the scroll controllers, which differ from call to call and
// would make equal layouts look different.
Lists lists(const Columns& columns) {
  Lists out;
  for (const auto& column : columns) out.push_back(column.sections);
  return out;
}

// One cell of the table. expected has one inner list for each column, so an empty inner list is a
// column without sections, not a missing column.
struct DefaultCase {
  TabType tab;
  LayoutType type;
  bool developerMode;
  Lists expected;
};

class LayoutDefaultsTest : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(LayoutDefaultsTest, GivesTheDefaultCell) {
  const auto& c = GetParam();
  EXPECT_EQ(lists(LayoutConfigurationService::createLayoutForTabWithDeveloperMode(c.tab, c.type, c.developerMode)),
            c.expected);
  // The call without a developer flag must match the cases where the flag is off. With the flag
  // on, the tools lists are longer, so the two are not compared.
  if (!c.developerMode) {
    EXPECT_EQ(lists(LayoutConfigurationService::createLayoutForTab(c.tab, c.type)), c.expected);
  }
}

// Normal gives two columns and wide gives one: for settings, controlMode moves from the second
// column to the end of the single one. Developer mode changes the tools tab only, where it appends
// developerTool to the first column. Simulation keeps its number of columns, but they are empty.
INSTANTIATE_TEST_SUITE_P(
    EveryTabAndType, LayoutDefaultsTest,
    ::testing::Values(
        DefaultCase{TabType::settings,
                    LayoutType::normal,
                    false,
                    {{S::ospProfileSettings, S::profileSettings, S::streamingFormat}, {S::controlMode}}},
        DefaultCase{TabType::settings,
                    LayoutType::normal,
                    true,
                    {{S::ospProfileSettings, S::profileSettings, S::streamingFormat}, {S::controlMode}}},
        DefaultCase{TabType::settings,
                    LayoutType::wide,
                    false,
                    {{S::ospProfileSettings, S::profileSettings, S::streamingFormat, S::controlMode}}},
        DefaultCase{TabType::settings,
                    LayoutType::wide,
                    true,
                    {{S::ospProfileSettings, S::profileSettings, S::streamingFormat, S::controlMode}}},
        DefaultCase{TabType::tools, LayoutType::normal, false, {{S::firmwareInformation, S::file}, {}}},
        DefaultCase{
            TabType::tools, LayoutType::normal, true, {{S::firmwareInformation, S::file, S::developerTool}, {}}},
        DefaultCase{TabType::tools, LayoutType::wide, false, {{S::firmwareInformation, S::file}}},
        DefaultCase{TabType::tools, LayoutType::wide, true, {{S::firmwareInformation, S::file, S::developerTool}}},
        DefaultCase{TabType::simulation, LayoutType::normal, false, {{}, {}}},
        DefaultCase{TabType::simulation, LayoutType::normal, true, {{}, {}}},
        DefaultCase{TabType::simulation, LayoutType::wide, false, {{}}},
        DefaultCase{TabType::simulation, LayoutType::wide, true, {{}}}));

TEST(LayoutConfigurationServiceTest, EachCallGivesIndependentRecords) {
  for (bool developerMode : {false, true}) {
    Columns first = LayoutConfigurationService::createLayoutForTabWithDeveloperMode(TabType::tools, LayoutType::normal,
                                                                                    developerMode);
    Columns second = LayoutConfigurationService::createLayoutForTabWithDeveloperMode(TabType::tools, LayoutType::normal,
                                                                                     developerMode);
    // Both columns of the first result are changed, the empty one included, so a list shared
    // between calls would show the extra section in the second result.
    first[0].sections.push_back(S::controlMode);
    first[1].sections.push_back(S::streamingFormat);
    // A shared controller would tie the scrolling of two separate layouts together.
    EXPECT_NE(first[0].scrollController, second[0].scrollController);
    // The second result is compared with a fresh third call, which also shows that changing the
    // first did not alter what later calls return.
    EXPECT_EQ(lists(second), lists(LayoutConfigurationService::createLayoutForTabWithDeveloperMode(
                                 TabType::tools, LayoutType::normal, developerMode)));
    // Adds a fixed expectation: had the second and third results both been changed in the same
    // way, the comparison above would still pass.
    EXPECT_TRUE(second[1].sections.empty());
  }
  // The developer tool added once never leaks into the plain defaults.
  EXPECT_EQ(lists(LayoutConfigurationService::createLayoutForTab(TabType::tools, LayoutType::wide)),
            (Lists{{S::firmwareInformation, S::file}}));
}

TEST(LayoutModelsTest, TextsAndSections) {
  EXPECT_EQ(toString(TabType::tools), "Tools");
  EXPECT_EQ(tabLabel(TabType::settings), "Settings");
  EXPECT_EQ(tabLabel(TabType::simulation), "Simulation");
  EXPECT_TRUE(tabSections(TabType::simulation).empty());
  // Includes developerTool without asking for the mode, unlike the default layout, which adds it
  // only in developer mode.
  EXPECT_EQ(tabSections(TabType::tools), (std::vector<SectionType>{S::firmwareInformation, S::file, S::developerTool}));
  EXPECT_EQ(tabSections(TabType::settings),
            (std::vector<SectionType>{S::ospProfileSettings, S::profileSettings, S::streamingFormat, S::controlMode}));
  EXPECT_EQ(sectionTitle(S::ospProfileSettings), "OSP Profile Settings");
  EXPECT_EQ(sectionTitle(S::firmwareInformation), "Firmware Information");
  EXPECT_EQ(sectionTitle(S::developerTool), "Developer Tool");
  // Sections and layouts print with their type name in front, while a tab prints as the plain word
  // Tools.
  EXPECT_EQ(toString(S::streamingFormat), "SectionType.streamingFormat");
  EXPECT_EQ(toString(LayoutType::wide), "LayoutType.wide");
}

}  // namespace
}  // namespace kv
