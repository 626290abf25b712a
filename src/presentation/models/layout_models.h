#pragma once

// The vocabulary of the home screen's section layout: tabs, sections, layout types, columns and
// the default arrangement per tab.

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kv {

enum class TabType { settings = 0, tools = 1, simulation = 2 };
inline constexpr std::array<TabType, 3> kAllTabs{TabType::settings, TabType::tools, TabType::simulation};

enum class SectionType {
  ospProfileSettings = 0,
  profileSettings = 1,
  streamingFormat = 2,
  controlMode = 3,
  file = 4,
  firmwareInformation = 5,
  developerTool = 6
};

enum class LayoutType { normal = 0, wide = 1 };
inline constexpr std::array<LayoutType, 2> kAllLayoutTypes{LayoutType::normal, LayoutType::wide};

// "Settings", "Tools", "Simulation": the text form of a tab.
std::string tabLabel(TabType tab);
std::string toString(TabType tab);
// The sections that belong to a tab, in menu order.
std::vector<SectionType> tabSections(TabType tab);

// The text shown in title bars, drag images and menu entries.
std::string sectionTitle(SectionType section);
// "SectionType.file".
std::string toString(SectionType section);
// "LayoutType.wide".
std::string toString(LayoutType type);

// The scroll position of one column; owned by the column record that created it.
class ScrollController {
 public:
  double offset() const { return offset_; }
  void setOffset(double offset) { offset_ = offset; }
  void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }

 private:
  double offset_ = 0;
  bool disposed_ = false;
};

// One column of a layout: its sections top to bottom, and its scroll position holder.
struct ColumnLayout {
  std::vector<SectionType> sections;
  std::shared_ptr<ScrollController> scrollController = std::make_shared<ScrollController>();

  ColumnLayout() = default;
  explicit ColumnLayout(std::vector<SectionType> s) : sections(std::move(s)) {}
  // Equal when the sections are equal; the scroll holder is not part of the value.
  bool operator==(const ColumnLayout& other) const { return sections == other.sections; }
};

using Columns = std::vector<ColumnLayout>;

// The default arrangement of every tab and layout type. Stateless.
class LayoutConfigurationService {
 public:
  // New records with fresh lists for one cell of the default table.
  static Columns createLayoutForTab(TabType tab, LayoutType type);
  // The same, with the developer tool appended to the Tools tab's first column when enabled.
  static Columns createLayoutForTabWithDeveloperMode(TabType tab, LayoutType type, bool developerMode);
};

}  // namespace kv
