// The eHDR section over the real holders and data layer on a fake SDK channel.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <map>
#include <set>

#include "features/property_controls/presentation/widgets/isp_ehdr_range_slider.h"
#include "features/property_controls/presentation/widgets/isp_ehdr_sections.h"
#include "features/property_controls/widgets/property_widget_fixture.h"
#include "presentation/widgets/common/animated_switch.h"
#include "presentation/widgets/common/expandable_section.h"
#include "presentation/widgets/common/range_slider.h"
#include "support/selected_camera_stub.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

// The five ids are consecutive, and remove() depends on it when it loops from the mode to the
// ratio maximum.
constexpr int kModeId = 22;
constexpr int kExposureMinId = 23;
constexpr int kExposureMaxId = 24;
constexpr int kRatioMinId = 25;
constexpr int kRatioMaxId = 26;

// The colour expected on titles, labels and tracks that are shown as disabled.
const QColor kGrey = argb(0xFF556069);

// eHDR on, exposure pair 1 and 3 on 1..4, ratio pair 8 and 64 on 1..128, unless a test says otherwise.
class IspEhdrSectionTest : public kvtest::PropertyWidgetFixture {
 protected:
  void SetUp() override {
    PropertyWidgetFixture::SetUp();
    select(camera);
    // An id with no entry in `values` is answered with null, which is how a test makes a value
    // missing. The map is read at call time, so changes take effect at the next read.
    sdk->on("getISPImageProcessing", FakeChannelHandler::computed([this](const json& args) {
              const int id = args.at(1).get<int>();
              if (!values.count(id)) return json(nullptr);
              return json{{"value", values[id]}, {"flag", 0}};
            }));
    answerRanges();
    // Answers -1 for a refused id and 0 otherwise. An accepted write is not stored in `values`, so
    // a later read would still give the old number.
    sdk->on("setISPImageProcessing", FakeChannelHandler::computed([this](const json& args) {
              return refusedIds.count(args.at(1).get<int>()) ? json(-1) : json(0);
            }));
  }
  // Returns without waiting for any load, for tests that expect the section not to load normally.
  // The window is the parent, so a section that a test leaves behind is deleted with it.
  IspEhdrExpandableControlSection* show(const CameraEntity& shown) {
    auto* section = new IspEhdrExpandableControlSection(shown, window);
    section->resize(700, 400);
    window->resize(700, 400);
    window->show();
    return section;
  }
  // Kept apart from SetUp so that a test which has replaced the range answer with an error can put
  // the normal one back.
  void answerRanges() {
    sdk->on("getISPImageProcessingRange", FakeChannelHandler::computed([this](const json& args) {
              const int id = args.at(1).get<int>();
              return ranges.count(id) ? ranges[id] : json(nullptr);
            }));
  }
  // A section whose mode and both rows have loaded.
  IspEhdrExpandableControlSection* loaded() {
    IspEhdrExpandableControlSection* section = show(camera);
    // section() is null until the mode has arrived, so it is tested before the sliders are
    // touched. The wait is for loading to end, not to succeed: rows showing an error or a static
    // row pass as well.
    EXPECT_TRUE(kvtest::waitUntil([&] {
      return section->section() && !section->exposureSlider()->isLoadingShown() &&
             !section->ratioSlider()->isLoadingShown();
    }));
    return section;
  }
  // Returns whole argument lists in call order, with the property id at index 1 and the value at
  // index 2, so tests can check which of a pair was written first.
  std::vector<std::vector<int>> writes() const {
    std::vector<std::vector<int>> out;
    for (const auto& call : sdk->callsOf("setISPImageProcessing"))
      out.push_back(call.arguments.get<std::vector<int>>());
    return out;
  }
  // Deletes the section and waits until its holders are gone, so the next one reads afresh.
  void remove(IspEhdrExpandableControlSection* section) {
    delete section;
    subscriptions.clear();
    // A holder still alive would hand its old values to the next case. A failed ASSERT here leaves
    // this helper but not the test that called it.
    ASSERT_TRUE(kvtest::waitUntil([&] {
      for (int id = kModeId; id <= kRatioMaxId; ++id) {
        if (container->exists(propertyProvider(ispKey(camera, static_cast<IspPropertyType>(id))))) return false;
      }
      return true;
    }));
  }
  // The Backspace after selecting all matters when `text` is empty: the box is then really empty
  // when Return is pressed.
  static void type(QLineEdit* box, const QString& text) {
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  }
  static QColor textColor(QLabel* label) {
    // The palette has its final colours only after the widget is polished, which may not have
    // happened yet for a label that was never painted.
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
  }

  CameraEntity camera = kvtest::selectedCamera("/dev/video0");
  // Mode 0 is the on state, so by default the switch is on and the rows take input.
  std::map<int, int> values = {
      {kModeId, 0}, {kExposureMinId, 1}, {kExposureMaxId, 3}, {kRatioMinId, 8}, {kRatioMaxId, 64}};
  std::map<int, json> ranges = {
      {kModeId, json{{"min", 0}, {"max", 1}, {"step", 1}, {"default", 1}}},
      {kExposureMinId, json{{"min", 1}, {"max", 4}, {"step", 1}, {"default", 1}}},
      {kExposureMaxId, json{{"min", 1}, {"max", 4}, {"step", 1}, {"default", 3}}},
      {kRatioMinId, json{{"min", 1}, {"max", 128}, {"step", 1}, {"default", 8}}},
      {kRatioMaxId, json{{"min", 1}, {"max", 128}, {"step", 1}, {"default", 64}}},
  };
  // Ids whose writes are answered with -1; empty by default, so writes succeed.
  std::set<int> refusedIds;
};

TEST_F(IspEhdrSectionTest, TheModeSetsTheSwitchAndWhetherTheRowsTakeInput) {
  struct Case {
    int mode;
    bool on;
  };
  // Mode 5 is there besides 1 to show that a value other than 0 counts as off, not just the one
  // the switch writes.
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{5, false}}) {
    SCOPED_TRACE(c.mode);
    values[kModeId] = c.mode;
    IspEhdrExpandableControlSection* section = loaded();
    EXPECT_FALSE(section->isFallbackShown());
    EXPECT_TRUE(section->section()->isExpanded());
    EXPECT_EQ(section->switchControl()->value(), c.on);
    for (IspEhdrRangeSlider* slider : {section->exposureSlider(), section->ratioSlider()}) {
      ASSERT_TRUE(slider->isRowShown());
      EXPECT_EQ(slider->rangeSlider()->isInteractive(), c.on);
      EXPECT_EQ(slider->lowerBox()->isReadOnly(), !c.on);
      // Compares two booleans, so it fails both when an off row is not grey and when an on row is.
      EXPECT_EQ(textColor(slider->titleLabel()) == kGrey, !c.on);
    }
    EXPECT_EQ(section->ratioSlider()->lowerBox()->text(), "8");
    EXPECT_EQ(section->ratioSlider()->upperBox()->text(), "64");
    EXPECT_EQ(section->ratioSlider()->rangeLabelTexts(), (QStringList{"1", "128"}));
    EXPECT_EQ(section->ratioSlider()->rangeSlider()->accessibleName(), "eHDR Ratio range slider");
    EXPECT_EQ(section->ratioSlider()->rangeSlider()->accessibleDescription(),
              "Adjust minimum and maximum ehdr ratio values");
    EXPECT_EQ(section->exposureSlider()->titleLabel()->size(), QSize(70, 55));
    remove(section);
  }
  // Covers the three rounds together: loading and showing a section must not write anything back.
  EXPECT_TRUE(writes().empty());
}

TEST_F(IspEhdrSectionTest, TheSwitchWritesTheModeAndTheRowsFollowAtOnce) {
  // Starts switched off, so the first click turns eHDR on and writes 0, and the second writes 1.
  values[kModeId] = 1;
  IspEhdrExpandableControlSection* section = loaded();
  AnimatedSwitch* control = section->switchControl();
  QTest::mouseClick(control, Qt::LeftButton);
  // Checked without waiting: the write has to be issued, and the rows have to react, within the
  // click itself.
  EXPECT_EQ(writes(), (std::vector<std::vector<int>>{{7, kModeId, 0}}));
  EXPECT_TRUE(control->value());
  EXPECT_TRUE(section->ratioSlider()->rangeSlider()->isInteractive());

  QTest::mouseClick(control, Qt::LeftButton);
  EXPECT_EQ(writes().back(), (std::vector<int>{7, kModeId, 1}));
  EXPECT_FALSE(control->value());
  EXPECT_FALSE(section->ratioSlider()->rangeSlider()->isInteractive());

  // Dragging the knob to the on side writes the same as a tap.
  QTest::mousePress(control, Qt::LeftButton, {}, QPoint(12, control->height() / 2));
  for (int x = 14; x <= control->width() - 10; x += 4) QTest::mouseMove(control, QPoint(x, control->height() / 2));
  QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(control->width() - 10, control->height() / 2));
  EXPECT_EQ(writes().back(), (std::vector<int>{7, kModeId, 0}));
  // Two taps and one drag make three writes, so the moves during the drag wrote nothing.
  EXPECT_EQ(writes().size(), 3u);
}

TEST_F(IspEhdrSectionTest, ACameraNotInitialisedIgnoresTheSwitch) {
  CameraFields fields = camera.fields();
  // A copy of the fixture's camera that differs in this one field, so that initialisation alone
  // decides whether the switch reacts.
  fields.isInitialized = false;
  const CameraEntity notReady(fields);
  stub->select(notReady);
  IspEhdrExpandableControlSection* section = show(notReady);
  ASSERT_TRUE(kvtest::waitUntil([&] { return section->section() != nullptr; }));
  // The mode is still read and shown for a camera that is not initialised; just the input is
  // blocked.
  EXPECT_TRUE(section->switchControl()->value());
  EXPECT_FALSE(section->switchControl()->isInteractive());
  QTest::mouseClick(section->switchControl(), Qt::LeftButton);
  EXPECT_TRUE(writes().empty());

  // Once the camera is initialised the same section reacts.
  stub->select(camera);
  // The section was built with the camera that is not ready, so it has to follow the selected
  // camera rather than the one it was given. The switch is on, which is why the click then writes
  // 1.
  ASSERT_TRUE(section->switchControl()->isInteractive());
  QTest::mouseClick(section->switchControl(), Qt::LeftButton);
  EXPECT_EQ(writes(), (std::vector<std::vector<int>>{{7, kModeId, 1}}));
}

TEST_F(IspEhdrSectionTest, WithoutAModeValueTheSectionIsTheOpenDisabledOne) {
  // The mode read now answers null, while the four row values are still there.
  values.erase(kModeId);
  IspEhdrExpandableControlSection* section = show(camera);
  ASSERT_TRUE(kvtest::waitUntil([&] { return section->isFallbackShown(); }));
  // Looks again after a pause, because the fallback must remain and not just appear for a moment
  // during loading.
  kvtest::pump(20);
  EXPECT_TRUE(section->isFallbackShown());
  EXPECT_EQ(section->section(), nullptr);
  IspEhdrDisabledSection* fallback = section->fallback();
  EXPECT_TRUE(fallback->section()->isExpanded());
  EXPECT_FALSE(fallback->switchControl()->isInteractive());
  EXPECT_FALSE(fallback->switchControl()->value());
}

TEST_F(IspEhdrSectionTest, TheDisabledSectionIsGreyAndTakesNoInput) {
  // Built on its own, without the surrounding section, and started collapsed by the first
  // argument.
  auto* disabled = new IspEhdrDisabledSection(false, window);
  window->show();
  EXPECT_FALSE(disabled->section()->isExpanded());
  EXPECT_EQ(disabled->section()->child()->findChildren<QLineEdit*>().size(), 0);
  AnimatedSwitch* control = disabled->switchControl();
  EXPECT_EQ(control->currentStyle(), greySwitchStyle(false, PredefinedThemes::oceanBlue()));
  EXPECT_EQ(control->currentStyle().knobShadowColor, kGrey);
  EXPECT_EQ(textColor(disabled->switchLabel(0)), kGrey);
  EXPECT_EQ(disabled->switchLabel(1)->text(), "Enable");
  // Both rows start at 1, so the table holds just the title and the upper end.
  const struct {
    const char* title;
    double end;
  } rows[2] = {{"eHDR Exposure", 4}, {"eHDR Ratio", 128}};
  for (int i = 0; i < 2; ++i) {
    IspEhdrStaticRow* row = disabled->row(i);
    EXPECT_EQ(row->titleLabel()->text(), rows[i].title);
    EXPECT_EQ(row->titleLabel()->size(), QSize(120, 50));
    EXPECT_TRUE(row->labelTexts().isEmpty());
    EXPECT_FALSE(row->rangeSlider()->isInteractive());
    EXPECT_EQ(row->rangeSlider()->start(), 1);
    EXPECT_EQ(row->rangeSlider()->end(), rows[i].end);
    EXPECT_EQ(row->rangeSlider()->config().inactiveTrack.alpha(), 100);
  }
  // Opened before the click, so that a collapsed body cannot be the reason why nothing is written.
  disabled->section()->setExpanded(true);
  QTest::mouseClick(control, Qt::LeftButton);
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(sdk->countOf("getISPImageProcessing"), 0) << "the disabled section reads nothing";
}

TEST_F(IspEhdrSectionTest, BothRatioThumbsAtOneValueWriteItToBoth) {
  IspEhdrExpandableControlSection* section = loaded();
  RangeSlider* control = section->ratioSlider()->rangeSlider();
  // Turns a slider value into the pixel to click: the x position rounded to a whole pixel, at half
  // the slider's height.
  const auto at = [control](double value) {
    return QPoint(static_cast<int>(std::lround(control->positionOf(value))), RangeSlider::kHeight / 2);
  };
  // Takes the lower thumb at 8 and pulls it to 40, then towards 100. The upper thumb stands at 64,
  // so both end at 64.
  QTest::mousePress(control, Qt::LeftButton, {}, at(8));
  QTest::mouseMove(control, at(40));
  QTest::mouseMove(control, at(100));  // past the upper thumb: stops on it
  QTest::mouseRelease(control, Qt::LeftButton, {}, at(100));
  const std::vector<std::vector<int>> all = writes();
  // Two moves with two writes each give at least four; the check also protects the indexing from
  // the end below.
  ASSERT_GE(all.size(), 4u);
  // Lower then upper on every move; the last pair is equal.
  for (size_t i = 0; i + 1 < all.size(); i += 2) {
    EXPECT_EQ(all[i][1], kRatioMinId);
    EXPECT_EQ(all[i + 1][1], kRatioMaxId);
  }
  EXPECT_EQ(all[all.size() - 2], (std::vector<int>{7, kRatioMinId, 64}));
  EXPECT_EQ(all.back(), (std::vector<int>{7, kRatioMaxId, 64}));
  ASSERT_TRUE(kvtest::waitUntil([&] { return section->ratioSlider()->lowerBox()->text() == "64"; }));
}

// The lower box accepts range minimum to upper value, the upper box lower value to range maximum,
// both kept inside 1..4. Typing 10 below an upper value of 4 gives 4. With an upper value of 9 the
// span is still 1..4, so 8 gives 4. With an upper value of 0 it would run from 1 down to 0, so
// nothing is written and the old 2 returns.
TEST_F(IspEhdrSectionTest, TypedValuesAreClampedToTheirSpanInsideTheRange) {
  struct Case {
    const char* name;
    int lowerValue;
    int upperValue;
    bool lowerBox;
    const char* typed;
    std::optional<int> written;
    // Text expected in the box afterwards: the clamped value if one was written, otherwise the
    // value from before.
    const char* shown;
  };
  // The exposure pair on 1..4.
  const std::vector<Case> cases = {
      {"low above the upper value", 1, 4, true, "10", 4, "4"},
      {"low inside", 1, 4, true, "2", 2, "2"},
      {"high below the lower value", 3, 4, false, "1", 3, "3"},
      {"not an integer", 1, 3, true, "2.5", std::nullopt, "1"},
      {"empty", 1, 3, false, "", std::nullopt, "3"},
      // The camera holds an upper value outside the range: the written value stays inside it.
      {"low while the upper value lies above the range", 1, 9, true, "8", 4, "4"},
      {"high while the lower value lies below the range", 0, 3, false, "0", 1, "1"},
      // No span at all: the box comes back.
      {"low while the upper value lies below the range", 2, 0, true, "3", std::nullopt, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    values[kExposureMinId] = c.lowerValue;
    values[kExposureMaxId] = c.upperValue;
    IspEhdrExpandableControlSection* section = loaded();
    IspEhdrRangeSlider* slider = section->exposureSlider();
    ASSERT_TRUE(slider->isRowShown()) << slider->statusMessage().toStdString();
    // Cleared after loading, so that the list compared below holds nothing but the result of the
    // typing.
    sdk->clearCalls();
    type(c.lowerBox ? slider->lowerBox() : slider->upperBox(), c.typed);
    const int id = c.lowerBox ? kExposureMinId : kExposureMaxId;
    if (c.written) {
      EXPECT_EQ(writes(), (std::vector<std::vector<int>>{{7, id, *c.written}}));
    } else {
      EXPECT_TRUE(writes().empty());
    }
    EXPECT_EQ((c.lowerBox ? slider->lowerBox() : slider->upperBox())->text(), c.shown);
    remove(section);
  }
}

TEST_F(IspEhdrSectionTest, ARefusedUpperWriteShowsItsFailure) {
  IspEhdrExpandableControlSection* section = loaded();
  IspEhdrRangeSlider* slider = section->ratioSlider();
  // Set after loading and for the upper id alone, so the row starts out normal and just this write
  // fails.
  refusedIds = {kRatioMaxId};
  type(slider->upperBox(), "100");
  ASSERT_TRUE(kvtest::waitUntil([&] { return !slider->failureText().isEmpty(); }));
  // The refused 100 must not stay in the box; it goes back to the last good value.
  ASSERT_TRUE(kvtest::waitUntil([&] { return slider->upperBox()->text() == "64"; }));
  EXPECT_TRUE(slider->rangeSlider()->isInteractive()) << "the row stays usable";

  refusedIds.clear();
  type(slider->upperBox(), "90");
  ASSERT_TRUE(kvtest::waitUntil([&] { return slider->failureText().isEmpty(); }));
  // The fake still holds 64, so the 90 comes from the accepted write and not from reading the
  // camera again.
  EXPECT_EQ(slider->upperBox()->text(), "90");
}

TEST_F(IspEhdrSectionTest, BadDataGivesItsMessageOrTheStaticRow) {
  struct Case {
    const char* name;
    int mode;
    // Range for the lower ratio id. Without one, the range read fails for every property,
    // including the mode and the exposure pair.
    std::optional<json> lowerRange;
    std::optional<int> lowerValue;  // none: no upper value
    const char* message;            // none: the static row
  };
  // The same failed range has two outcomes: a message while eHDR is on and the grey static row
  // while it is off. A range of 5..5 has no room to slide and a step of 0 cannot advance, so both
  // count as an invalid configuration.
  const std::vector<Case> cases = {
      {"no range while on", 0, std::nullopt, 8, "Range not available"},
      {"no range while off", 1, std::nullopt, 8, nullptr},
      {"no upper value", 0, json{{"min", 1}, {"max", 128}, {"step", 1}, {"default", 8}}, std::nullopt,
       "Values not available"},
      {"empty range", 0, json{{"min", 5}, {"max", 5}, {"step", 1}, {"default", 5}}, 5, "Invalid range configuration"},
      {"step 0", 0, json{{"min", 1}, {"max", 128}, {"step", 0}, {"default", 8}}, 8, "Invalid range configuration"},
      {"negative value", 0, json{{"min", 1}, {"max", 128}, {"step", 1}, {"default", 8}}, -1, "Invalid values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    values[kModeId] = c.mode;
    if (c.lowerRange) {
      ranges[kRatioMinId] = *c.lowerRange;
      // Registers the normal answer again, since an earlier case may have left the error handler
      // in place.
      answerRanges();
    } else {
      sdk->on("getISPImageProcessingRange", FakeChannelHandler::error("-1", "no range"));
    }
    // Without a lower value the holder has no range either: the missing value is the upper one.
    values[kRatioMinId] = c.lowerValue.value_or(8);
    // Set in every round, because the case without an upper value erases it and the next case
    // needs it back.
    values[kRatioMaxId] = 64;
    if (!c.lowerValue) values.erase(kRatioMaxId);
    // Works for the failed ranges too: the section appears from its mode value alone, and rows
    // that end in a message or a static row have finished loading.
    IspEhdrExpandableControlSection* section = loaded();
    IspEhdrRangeSlider* slider = section->ratioSlider();
    if (c.message) {
      EXPECT_EQ(slider->statusMessage(), c.message);
      EXPECT_FALSE(slider->isStaticRowShown());
    } else {
      ASSERT_TRUE(slider->isStaticRowShown());
      EXPECT_FALSE(slider->isRowShown());
      IspEhdrStaticRow* row = slider->staticRow();
      // Unlike the rows of the disabled section, this static row does show its end labels.
      EXPECT_EQ(row->labelTexts(), (QStringList{"1", "128"}));
      EXPECT_EQ(row->rangeSlider()->config().min, 1);
      EXPECT_EQ(row->rangeSlider()->config().max, 128);
      EXPECT_EQ(row->rangeSlider()->config().activeTrack, kGrey);
      EXPECT_FALSE(row->rangeSlider()->isInteractive());
      EXPECT_EQ(textColor(row->titleLabel()), kGrey);
    }
    EXPECT_FALSE(slider->isRowShown());
    remove(section);
  }
  EXPECT_TRUE(writes().empty());
}

}  // namespace
}  // namespace kv
