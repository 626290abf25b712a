/*
 * Drives one UVC property row with simulated keys and clicks, and checks both what it displays and
 * which setUVCImageProcessing calls reach the fake channel. A test first scripts the channel's
 * answers, then builds the row with show, or with shownRow when it must already hold a value, and
 * then acts on its slider or box. Writes are read back from the recorded calls, so a test can tell
 * a missing write from a repeated one. Answers arrive through the event loop, which is why checks
 * on displayed state wait for it, and why checks that nothing more is written pump it first.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "features/property_controls/presentation/widgets/unified_property_slider.h"
#include "features/property_controls/widgets/property_widget_fixture.h"
#include "presentation/widgets/common/text_views.h"
#include "support/selected_camera_stub.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

constexpr int kBrightnessId = 0;  // the UVC id of brightness

// The property data layer over a fake channel, the fixture's container as the root, and a main
// camera /dev/video0 in UVC mode.
class UnifiedPropertySliderTest : public kvtest::PropertyWidgetFixture {
 protected:
  void SetUp() override {
    PropertyWidgetFixture::SetUp();
    select(camera);
  }
  UnifiedPropertySlider* show(UvcPropertyType type = UvcPropertyType::brightness) {
    auto* slider = UnifiedPropertySlider::uvc(camera, type, true, window);
    window->resize(600, 200);
    window->show();
    return slider;
  }
  // EXPECT and not ASSERT, because a gtest ASSERT can only return from a void function. After a
  // timeout the test is marked failed but goes on with a row that is not shown.
  UnifiedPropertySlider* shownRow(UvcPropertyType type = UvcPropertyType::brightness) {
    UnifiedPropertySlider* slider = show(type);
    EXPECT_TRUE(kvtest::waitUntil([&] { return slider->isRowShown(); }));
    return slider;
  }
  // The values written to a UVC id, in order.
  std::vector<int> writes(int id = kBrightnessId) const {
    // In a recorded call argument 1 is the property id and argument 2 the value, as in [7, 0, 20,
    // 0] for brightness set to 20. Calls for other ids are skipped, so two rows can be told apart.
    std::vector<int> values;
    for (const auto& call : sdk->callsOf("setUVCImageProcessing")) {
      if (call.arguments.at(1) == id) values.push_back(call.arguments.at(2).get<int>());
    }
    return values;
  }
  // The answer is the same for whichever id is asked. A test that needs different answers per
  // property uses a computed handler instead.
  void answerValue(int value, int flag = 0) {
    sdk->on("getUVCImageProcessing", FakeChannelHandler::value(json{{"value", value}, {"flag", flag}}));
  }
  // The property's state carries a failure.
  static bool failed(const UnifiedPropertySlider* slider) {
    // Read from the root container, not from the widget, so a test can see a failure that the row
    // itself does not display. A state that has no value yet counts as not failed.
    const auto state = ProviderContainer::root().read(unifiedPropertyStateProvider(slider->key()));
    return state && state->failure().has_value();
  }
  // The click gives the box the focus, and the old text is deleted before typing. An empty `text`
  // therefore leaves the box really empty when Return is pressed.
  static void type(QLineEdit* box, const QString& text) {
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  }

  CameraEntity camera = kvtest::selectedCamera("/dev/video0", ControlMode::uvc);
};

TEST_F(UnifiedPropertySliderTest, ShowsTheFirstProblemInOrder) {
  struct Row {
    const char* name;
    std::function<void()> arrange;
    const char* message;  // empty: the spinner
    UvcPropertyType type = UvcPropertyType::brightness;
  };
  // The last row uses contrast, which no earlier row shows, so its value is first asked for when
  // the channel no longer answers.
  const std::vector<Row> rows = {
      {"camera loading", [&] { stub->publishLoading(); }, ""},
      {"camera error", [&] { stub->publishError("boom"); }, "Camera error: boom"},
      {"no camera", [&] { select(std::nullopt); }, "No camera selected"},
      {"another camera", [&] { select(kvtest::selectedCamera("/dev/video2", ControlMode::uvc)); }, "Camera mismatch"},
      {"property loading", [&] { sdk->on("getUVCImageProcessing", FakeChannelHandler::never()); }, "",
       UvcPropertyType::contrast},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.arrange();
    UnifiedPropertySlider* slider = show(row.type);
    // The result is not checked here: after a timeout the expectations below fail and say which
    // part of the display differs.
    kvtest::waitUntil([&] {
      return slider->statusMessage() == row.message && slider->isLoadingShown() == QString(row.message).isEmpty();
    });
    EXPECT_FALSE(slider->isRowShown());
    EXPECT_EQ(slider->statusMessage(), row.message);
    EXPECT_EQ(slider->isLoadingShown(), QString(row.message).isEmpty());
    // The row goes before the camera and the answers are put back, so it cannot react to the
    // reset. answerValue also replaces the handler that never answers.
    delete slider;
    subscriptions.clear();
    select(camera);
    answerValue(40);
  }
}

TEST_F(UnifiedPropertySliderTest, AnUnusableCameraRangeShowsNoDataAndWritesNothing) {
  struct Case {
    UvcPropertyType type;
    json range;
  };
  // The three ways a range can be unusable: no width (5 to 5), reversed (9 to 3) and a step of 0.
  // Each case has its own property, so a range already fetched for one cannot stand in for the
  // next.
  const std::vector<Case> cases = {
      {UvcPropertyType::contrast, json{{"min", 5}, {"max", 5}, {"step", 1}, {"default", 5}}},
      {UvcPropertyType::saturation, json{{"min", 9}, {"max", 3}, {"step", 1}, {"default", 5}}},
      {UvcPropertyType::sharpness, json{{"min", 0}, {"max", 255}, {"step", 0}, {"default", 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range.dump());
    sdk->on("getUVCImageProcessingRange", FakeChannelHandler::value(c.range));
    UnifiedPropertySlider* slider = show(c.type);
    ASSERT_TRUE(kvtest::waitUntil([&] { return slider->statusMessage() == "No property data"; }));
    // Two ways to move a slider: a key press through the widget's event handling, and setValue,
    // which emits valueChanged without any user input. Neither may lead to a write.
    QTest::keyClick(slider->slider(), Qt::Key_Right);
    slider->slider()->setValue(3);
    EXPECT_TRUE(sdk->callsOf("setUVCImageProcessing").empty());
  }
}

TEST_F(UnifiedPropertySliderTest, EveryValuePassedIsWrittenInOrder) {
  answerValue(10);
  UnifiedPropertySlider* slider = shownRow();
  EXPECT_EQ(slider->nameLabel()->text(), "Brightness");
  EXPECT_EQ(slider->valueBox()->text(), "10");
  EXPECT_EQ(slider->rangeLabelText(0), "0");
  EXPECT_EQ(slider->rangeLabelText(1), "Default: 50");
  EXPECT_EQ(slider->rangeLabelText(2), "255");
  slider->slider()->setFocus();
  // Each press moves the slider one step from where the last press left it, not from the last
  // value the camera confirmed. Starting at 10, ten presses give 11 to 20, and no value in between
  // may be merged away.
  for (int i = 0; i < 10; ++i) QTest::keyClick(slider->slider(), Qt::Key_Right);
  EXPECT_EQ(writes(), (std::vector<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  // The writes are checked without waiting, but the box may need some turns of the event loop to
  // catch up.
  ASSERT_TRUE(kvtest::waitUntil([&] { return slider->valueBox()->text() == "20"; }));
  const auto call = sdk->callsOf("setUVCImageProcessing").back();
  EXPECT_EQ(call.arguments, json::array({7, kBrightnessId, 20, 0}));
  // Gives late answers time to arrive. An answer that moved the slider and was taken for user
  // input would show up as an eleventh write.
  kvtest::pump(20);
  EXPECT_EQ(writes().size(), 10u) << "the answers write nothing back";
}

TEST_F(UnifiedPropertySliderTest, AutoModeAndAutoExposureMakeTheRowInert) {
  // Brightness and id 14 answer with flag 1, every other id with flag 0, and all of them hold 40.
  sdk->on("getUVCImageProcessing", FakeChannelHandler::computed([](const json& args) {
            const int id = args.at(1).get<int>();
            return json{{"value", 40}, {"flag", id == 14 || id == kBrightnessId ? 1 : 0}};
          }));
  UnifiedPropertySlider* brightness = shownRow();
  UnifiedPropertySlider* gain = shownRow(UvcPropertyType::gain);
  // The gain row can be shown before the property that locks it has answered, so being shown is
  // not enough to go on.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !gain->slider()->isEnabled(); }));
  EXPECT_EQ(brightness->valueBox()->text(), "Auto");
  EXPECT_TRUE(brightness->valueBox()->isReadOnly());
  EXPECT_FALSE(brightness->slider()->isEnabled());
  // Gain is not in auto mode itself, so its box keeps the number 40 where brightness reads "Auto".
  // It is locked by another property's state.
  EXPECT_EQ(gain->valueBox()->text(), "40");
  EXPECT_TRUE(gain->valueBox()->isReadOnly());
  // A disabled QWidget drops key events, so these presses must not reach the channel.
  QTest::keyClick(brightness->slider(), Qt::Key_Right);
  QTest::keyClick(gain->slider(), Qt::Key_Right);
  EXPECT_TRUE(sdk->callsOf("setUVCImageProcessing").empty());
}

TEST_F(UnifiedPropertySliderTest, AValueOutsideItsRangeIsDrawnClampedAndShownAsTheCameraHoldsIt) {
  answerValue(300);
  UnifiedPropertySlider* slider = shownRow();
  // The slider cannot go beyond its maximum of 255, while the box keeps the 300 that was read.
  // Writing the clamped position back would change the camera just by showing the row.
  EXPECT_EQ(slider->slider()->value(), 255);
  EXPECT_EQ(slider->valueBox()->text(), "300");
  kvtest::pump(20);
  EXPECT_TRUE(sdk->callsOf("setUVCImageProcessing").empty()) << "showing a value writes nothing";
}

TEST_F(UnifiedPropertySliderTest, TypedTextIsClampedOrRestored) {
  UnifiedPropertySlider* slider = shownRow();
  struct Case {
    const char* typed;
    std::vector<int> written;
    const char* shown;
  };
  // The cases share one row, so each starts from the value the last one left: 500 is clamped to
  // 255, and the rejected texts then go back to 255. The twenty nines do not fit in 64 bits and
  // still count as too large, not as invalid. They write 255 again although the row already holds
  // it.
  const std::vector<Case> cases = {
      {"500", {255}, "255"}, {"12.5", {}, "255"}, {"", {}, "255"},
      {"   ", {}, "255"},    {"abc", {}, "255"},  {"99999999999999999999", {255}, "255"},
      {"7", {7}, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    sdk->clearCalls();
    type(slider->valueBox(), c.typed);
    ASSERT_TRUE(kvtest::waitUntil([&] { return slider->valueBox()->text() == c.shown; }));
    // Lets a late second write arrive before the list of writes is compared.
    kvtest::pump(10);
    EXPECT_FALSE(slider->isEditing());
    EXPECT_EQ(writes(), c.written);
  }
}

TEST_F(UnifiedPropertySliderTest, ARefusedWriteRestoresTheValueWithoutFailureTextAndTheRowStaysUsable) {
  UnifiedPropertySlider* slider = shownRow();
  // The call itself succeeds, but its result of -1 means that the camera refused the value.
  sdk->on("setUVCImageProcessing", FakeChannelHandler::value(-1));
  slider->slider()->setFocus();
  QTest::keyClick(slider->slider(), Qt::Key_Right);
  ASSERT_TRUE(kvtest::waitUntil([&] { return failed(slider); }));
  ASSERT_TRUE(kvtest::waitUntil([&] { return slider->valueBox()->text() == "40"; })) << "the old value is back";
  EXPECT_EQ(slider->failureText(), "");
  EXPECT_TRUE(slider->slider()->isEnabled());

  sdk->on("setUVCImageProcessing", FakeChannelHandler::value(0));
  QTest::keyClick(slider->slider(), Qt::Key_Right);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !failed(slider); }));
  // 41 twice: the first press went from 40 to 41 and was undone, so the second press starts from
  // 40 again.
  EXPECT_EQ(writes(), (std::vector<int>{41, 41}));
  EXPECT_EQ(slider->valueBox()->text(), "41");
}

// As the simulated maker camera answers for the controls it lacks.
TEST_F(UnifiedPropertySliderTest, APropertyTheCameraLacksShowsItsDisabledRowWithoutFailureText) {
  sdk->on(
      "getUVCImageProcessing",
      FakeChannelHandler::error("NOT_SUPPORTED", "UVC control is not supported by Kovira KV-0821-C12-M (status -5)"));
  const std::vector<std::pair<UvcPropertyType, QString>> lacking = {{UvcPropertyType::focus, "Focus"},
                                                                    {UvcPropertyType::iris, "Iris"}};
  for (const auto& [type, name] : lacking) {
    SCOPED_TRACE(name.toStdString());
    UnifiedPropertySlider* slider = shownRow(type);
    ASSERT_TRUE(kvtest::waitUntil([&] { return failed(slider); }));
    // Failure text that appears only after the state has failed gets time to show up before the
    // checks for its absence.
    kvtest::pump(10);
    EXPECT_TRUE(slider->isRowShown());
    EXPECT_EQ(slider->statusMessage(), "");
    EXPECT_EQ(slider->failureText(), "");
    // Searches every label in the row and not just failureText, so the channel's message cannot
    // appear by another way.
    for (auto* label : slider->findChildren<QLabel*>()) {
      EXPECT_FALSE(label->isVisible() && label->text().contains("not supported")) << label->text().toStdString();
    }
    EXPECT_EQ(slider->nameLabel()->text(), name);
    EXPECT_FALSE(slider->slider()->isEnabled());
    EXPECT_TRUE(slider->valueBox()->isReadOnly());
    EXPECT_EQ(slider->valueBox()->text(), "0");
  }
}

}  // namespace
}  // namespace kv
