/*
 * Checks the ISP enum dropdowns at two levels: first their definitions as plain data, then live
 * widgets over a fake SDK channel. In the widget tests a read is answered from the fixture's
 * `values` map, the dropdown turns that number into an entry text, and a click on a menu row comes
 * back as a recorded `setISPImageProcessing` call. Comparing the recorded calls separates a user's
 * choice, which writes, from a value that was merely read, which must not.
 */
#include "features/property_controls/presentation/widgets/isp_enum_dropdowns.h"

#include <gtest/gtest.h>

#include <QTest>

#include "features/property_controls/property_test_fixture.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

// These ids are the second argument of the SDK calls, by which the fake handler and the expected
// writes tell the properties apart.
constexpr int kFilterId = 13;
constexpr int kFlickId = 19;

TEST(IspEnumDropdownDefinitionTest, EntriesHintsAndFallbacks) {
  struct Case {
    IspEnumDropdownDefinition definition;
    IspPropertyType type;
    QString label;
    QString hint;
    std::vector<QString> texts;
    // Empty where the definition sets no height of its own. The flicker menu is then as tall as
    // its four rows, 4 * 45.
    std::optional<double> maxHeight;
  };
  const std::vector<Case> cases = {
      {IspEnumDropdownDefinition::filter(),
       IspPropertyType::specialEffectMode,
       "Filter",
       "Select Effect",
       {"Normal", "Black and White", "Grayscale", "Negative", "Sketch"},
       std::nullopt},
      {IspEnumDropdownDefinition::flickMode(),
       IspPropertyType::flickMode,
       "Flick Mode",
       "Select Flicker",
       {"Disable", "50Hz", "60Hz", "Auto"},
       std::nullopt},
      {IspEnumDropdownDefinition::flipMode(),
       IspPropertyType::flipMode,
       "Flip Mode",
       "Select Flip",
       {"Normal", "Horizontal Flip", "Vertical Flip", QString::fromUtf8("Rotate 180\xC2\xB0")},
       150.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label.toStdString());
    EXPECT_EQ(c.definition.type, c.type);
    EXPECT_EQ(c.definition.label, c.label);
    EXPECT_EQ(c.definition.hint, c.hint);
    EXPECT_EQ(c.definition.maxHeight, c.maxHeight);
    // An assertion that stops the test, because the loop below indexes `entries` by the size of
    // `texts` and would run past the end of a shorter list.
    ASSERT_EQ(c.definition.entries.size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i) {
      // The SDK value of an entry is its position, so "Auto", fourth in the flicker list, is 3.
      // The expected writes further down rest on this.
      EXPECT_EQ(c.definition.entries[i].sdkValue, static_cast<int>(i));
      EXPECT_EQ(c.definition.entries[i].text, c.texts[i]);
    }
    // The first entry is the fallback of each: no value, or one that matches nothing.
    EXPECT_EQ(c.definition.selectedValue(std::nullopt), 0);
    // 7 lies above the largest value of the longest list, which is 4, and -1 below the smallest. 2
    // exists in all three lists and so comes back unchanged.
    EXPECT_EQ(c.definition.selectedValue(7), 0);
    EXPECT_EQ(c.definition.selectedValue(-1), 0);
    EXPECT_EQ(c.definition.selectedValue(2), 2);
  }
}

// The ISP properties of /dev/video0 over the fake channel: flicker 2, flip 7, effect 0.
class IspEnumDropdownTest : public kvtest::PropertyFixture {
 protected:
  void SetUp() override {
    PropertyFixture::SetUp();
    ProviderContainer::setRoot(container.get());
    // The handler looks into `values` at each call, so a test can change the map and the next read
    // sees it. An id that is not in the map reads as 0.
    sdk->on("getISPImageProcessing", FakeChannelHandler::computed([this](const json& args) {
              const int id = args.at(1).get<int>();
              return json{{"value", values.count(id) ? values[id] : 0}, {"flag", 0}};
            }));
  }
  // The window goes first, together with its child dropdowns, while the root container still
  // exists. Clearing the root earlier would leave live widgets without the container they read
  // from.
  void TearDown() override {
    delete window;
    kvtest::pump(1);
    ProviderContainer::setRoot(nullptr);
    PropertyFixture::TearDown();
  }
  // Waits until the loading mark is gone, since before that the dropdown shows its fallback
  // instead of the value read. A function that returns a value cannot use ASSERT, so after a
  // timeout the test carries on with a recorded failure.
  IspEnumDropdown* shown(IspEnumDropdown* dropdown) {
    window->resize(400, 300);
    window->show();
    EXPECT_TRUE(kvtest::waitUntil([&] { return !dropdown->dropdown()->showsLoadingMark(); }));
    return dropdown;
  }
  // Goes through the real menu: opens it, looks the text up in the definition and clicks the row
  // of the same index, so the menu rows must keep the order of the entries. ASSERT and FAIL leave
  // only this helper; the calling test continues.
  static void choose(IspEnumDropdown* dropdown, const QString& text) {
    QTest::mouseClick(dropdown->dropdown(), Qt::LeftButton);
    ASSERT_TRUE(dropdown->dropdown()->isMenuOpen());
    const auto& entries = dropdown->definition().entries;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].text == text) {
        QTest::mouseClick(dropdown->dropdown()->menu()->row(static_cast<int>(i)), Qt::LeftButton);
        return;
      }
    }
    FAIL() << "no entry " << text.toStdString();
  }
  std::vector<json> writes() const {
    std::vector<json> out;
    for (const auto& call : sdk->callsOf("setISPImageProcessing")) out.push_back(call.arguments);
    return out;
  }

  CameraEntity camera = kvtest::propertyCamera("/dev/video0");
  std::map<int, int> values = {{kFlickId, 2}, {value(IspPropertyType::flipMode), 7}};
  QWidget* window = new QWidget();
};

TEST_F(IspEnumDropdownTest, AChoiceWritesItsSdkValueAndAReadValueNever) {
  auto* flicker = shown(IspEnumDropdown::flickMode(camera, window));
  EXPECT_EQ(flicker->labelText(), "Flick Mode");
  EXPECT_EQ(flicker->dropdown()->size(), QSize(160, 45));
  EXPECT_EQ(flicker->dropdown()->shownText(), "60Hz");
  EXPECT_EQ(flicker->dropdown()->menuMaxHeight(), 4 * 45);
  choose(flicker, "Auto");
  ASSERT_TRUE(kvtest::waitUntil([&] { return !writes().empty(); }));
  // A list of exactly one write also proves that showing the value 2 wrote nothing. The inner
  // parentheses keep the commas of the json value from splitting the macro's arguments.
  EXPECT_EQ(writes(), std::vector<json>{(json{7, kFlickId, 3})});
  EXPECT_EQ(flicker->dropdown()->shownText(), "Auto");

  auto* flip = shown(IspEnumDropdown::flipMode(camera, window));
  flip->move(0, 60);
  EXPECT_EQ(flip->dropdown()->shownText(), "Normal") << "7 matches no entry";
  // The definition's own limit of 150 applies here, although four rows of 45 would need 180.
  EXPECT_EQ(flip->dropdown()->menuMaxHeight(), 150);

  auto* filter = shown(IspEnumDropdown::filter(camera, window));
  filter->move(0, 120);
  EXPECT_EQ(filter->dropdown()->shownText(), "Normal");
  // Drops the flicker write made above, so that the filter's write stands alone in the list.
  sdk->clearCalls();
  choose(filter, "Negative");
  ASSERT_TRUE(kvtest::waitUntil([&] { return !writes().empty(); }));
  EXPECT_EQ(writes(), std::vector<json>{(json{7, kFilterId, 3})});

  // A re-read that changes the entry shows it and writes nothing.
  sdk->clearCalls();
  values[kFlickId] = 1;
  values[value(IspPropertyType::flipMode)] = 3;
  auto& root = ProviderContainer::root();
  kvtest::run(root.read(propertyProvider(ispKey(camera, IspPropertyType::flickMode)))->refreshPropertyOnly());
  kvtest::run(root.read(propertyProvider(ispKey(camera, IspPropertyType::flipMode)))->refreshPropertyOnly());
  EXPECT_EQ(flicker->dropdown()->shownText(), "50Hz");
  EXPECT_EQ(flip->dropdown()->shownText(), QString::fromUtf8("Rotate 180\xC2\xB0"));
  // Leaves time for an unwanted write to be recorded before the list is checked for being empty.
  kvtest::pump(20);
  EXPECT_TRUE(writes().empty());
}

TEST_F(IspEnumDropdownTest, ShowsLoadingWhileThePropertyLoads) {
  // Replaced before the dropdown is created, so its first read gets no answer and the loading
  // state lasts for the whole test.
  sdk->on("getISPImageProcessing", FakeChannelHandler::never());
  auto* flicker = IspEnumDropdown::flickMode(camera, window);
  window->show();
  EXPECT_TRUE(kvtest::waitUntil([&] { return flicker->dropdown()->showsLoadingMark(); }));
  EXPECT_FALSE(flicker->dropdown()->canOpen());
  EXPECT_EQ(flicker->dropdown()->shownText(), "Disable") << "the fallback until a value comes";
}

}  // namespace
}  // namespace kv
