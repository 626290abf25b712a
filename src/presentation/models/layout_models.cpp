/*
 * Supplies the texts of tabs, sections and layout types and the default arrangement of sections. A
 * layout runs from the static table through defaultCell(), which returns a copy, to toColumns(),
 * which turns each list into a column. The developer tool is added to that copy between the two
 * steps, so the shared table stays as built.
 */
#include "presentation/models/layout_models.h"

#include <map>

#include "core/platform/text_forms.h"

namespace kv {

namespace {

using S = SectionType;
using Cell = std::vector<std::vector<SectionType>>;

const std::map<TabType, std::map<LayoutType, Cell>>& defaultTable() {
  // The outer list holds columns, the inner one the sections of a column. Normal layouts have two
  // columns and wide ones have one; an empty inner list still makes a column.
  static const std::map<TabType, std::map<LayoutType, Cell>> table{
      {TabType::settings,
       {{LayoutType::normal, {{S::ospProfileSettings, S::profileSettings, S::streamingFormat}, {S::controlMode}}},
        {LayoutType::wide, {{S::ospProfileSettings, S::profileSettings, S::streamingFormat, S::controlMode}}}}},
      {TabType::tools,
       {{LayoutType::normal, {{S::firmwareInformation, S::file}, {}}},
        {LayoutType::wide, {{S::firmwareInformation, S::file}}}}},
      {TabType::simulation, {{LayoutType::normal, {{}, {}}}, {LayoutType::wide, {{}}}}},
  };
  return table;
}

Cell defaultCell(TabType tab, LayoutType type) {
  const auto& table = defaultTable();
  auto tabIt = table.find(tab);
  // A missing entry yields one empty column rather than no column.
  if (tabIt == table.end()) return {{}};
  auto cellIt = tabIt->second.find(type);
  if (cellIt == tabIt->second.end()) return {{}};
  return cellIt->second;
}

Columns toColumns(Cell cell) {
  Columns columns;
  columns.reserve(cell.size());
  // The parameter is this function's own copy, so its lists can be moved out.
  for (auto& sections : cell) columns.emplace_back(std::move(sections));
  return columns;
}

}  // namespace

std::string tabLabel(TabType tab) {
  switch (tab) {
    case TabType::settings:
      return "Settings";
    case TabType::tools:
      return "Tools";
    case TabType::simulation:
      return "Simulation";
  }
  return "";
}

// Gives the display label, unlike the other toString() functions here, which go through
// enumText().
std::string toString(TabType tab) { return tabLabel(tab); }

std::vector<SectionType> tabSections(TabType tab) {
  switch (tab) {
    case TabType::settings:
      return {S::ospProfileSettings, S::profileSettings, S::streamingFormat, S::controlMode};
    case TabType::tools:
      // Names the developer tool regardless of developer mode, while the default table leaves it
      // out.
      return {S::firmwareInformation, S::file, S::developerTool};
    case TabType::simulation:
      return {};
  }
  return {};
}

std::string sectionTitle(SectionType section) {
  switch (section) {
    case S::ospProfileSettings:
      return "OSP Profile Settings";
    case S::profileSettings:
      return "Profile Settings";
    case S::streamingFormat:
      return "Streaming Format";
    case S::controlMode:
      return "Control Mode";
    case S::file:
      return "File";
    case S::firmwareInformation:
      return "Firmware Information";
    case S::developerTool:
      return "Developer Tool";
  }
  return "";
}

std::string toString(SectionType section) {
  static const char* const names[] = {
      "ospProfileSettings",  "profileSettings", "streamingFormat", "controlMode", "file",
      "firmwareInformation", "developerTool"};
  // The enum value is the index, so the names must keep the enum's order and gain an entry for
  // each new section.
  return enumText("SectionType", names[static_cast<int>(section)]);
}

std::string toString(LayoutType type) { return enumText("LayoutType", type == LayoutType::normal ? "normal" : "wide"); }

Columns LayoutConfigurationService::createLayoutForTab(TabType tab, LayoutType type) {
  return toColumns(defaultCell(tab, type));
}

Columns LayoutConfigurationService::createLayoutForTabWithDeveloperMode(TabType tab, LayoutType type,
                                                                        bool developerMode) {
  if (tab != TabType::tools || !developerMode) return createLayoutForTab(tab, type);
  Cell cell = defaultCell(tab, type);
  // The tool goes last in the first column: the normal layout becomes firmwareInformation, file,
  // developerTool, with the second column still empty.
  if (!cell.empty()) cell.front().push_back(S::developerTool);
  return toColumns(std::move(cell));
}

}  // namespace kv
