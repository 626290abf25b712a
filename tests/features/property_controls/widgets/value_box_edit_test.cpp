// The value boxes of the three kinds of slider row apply each edit once: Enter, the focus leaving
// the box and a click anywhere outside it write one value, rejected text writes none.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <map>

#include "features/property_controls/presentation/widgets/isp_ehdr_range_slider.h"
#include "features/property_controls/presentation/widgets/isp_exposure_range_slider.h"
#include "features/property_controls/presentation/widgets/unified_property_slider.h"
#include "features/property_controls/widgets/property_widget_fixture.h"
#include "support/selected_camera_stub.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

constexpr int kIspBrightnessId = 0;
// The upper value of each pair has the next id, so 8 and 24 hold the 200 that limits the lower
// box.
constexpr int kExposureMinTimeId = 7;
constexpr int kEhdrExposureMinId = 23;

// Every ISP property on 0..1000; each row's box holds 100, the upper value of a pair is 200.
class ValueBoxEditTest : public kvtest::PropertyWidgetFixture {
 protected:
  void SetUp() override {
    PropertyWidgetFixture::SetUp();
    select(camera);
    // The map is looked up on each read, and an id without an entry gives 500. Writes do not
    // change the map, so a box that shows 150 after an edit got it from the edit and not from a
    // new read.
    sdk->on("getISPImageProcessing", FakeChannelHandler::computed([this](const json& args) {
              const int id = args.at(1).get<int>();
              return json{{"value", values.count(id) ? values[id] : 500}, {"flag", 0}};
            }));
    sdk->on("getISPImageProcessingRange",
            FakeChannelHandler::value(json{{"min", 0}, {"max", 1000}, {"step", 1}, {"default", 100}}));
    layout = new QVBoxLayout(window);
    // The margin keeps the point (5, 5) free of children, which clickOnEmptyWindow depends on.
    layout->setContentsMargins(20, 20, 20, 20);
    elsewhere = new QLineEdit(window);
    layout->addWidget(elsewhere);
    // Takes no focus, as the live picture does.
    picture = new QWidget(window);
    // A plain QWidget has no size hint, so the fixed height makes sure there is an area to click
    // on.
    picture->setFixedHeight(60);
    layout->addWidget(picture);
    window->resize(700, 400);
    window->show();
    window->activateWindow();
    // Qt gives keyboard focus only within the active window. Without this wait, the tests on the
    // focus leaving a box would depend on timing. A fatal failure here skips the test body.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }
  std::vector<int> writes(int id) const {
    std::vector<int> out;
    for (const auto& call : sdk->callsOf("setISPImageProcessing")) {
      if (call.arguments.at(1) == id) out.push_back(call.arguments.at(2).get<int>());
    }
    return out;
  }
  // Clicks into the box and types `text` over its value, then presses Enter when asked.
  static void type(QLineEdit* box, const QString& text, bool enter) {
    // Without Enter the typed text stays pending in the box, which still has the focus. The caller
    // then decides what ends the edit.
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    if (enter) QTest::keyClick(box, Qt::Key_Return);
  }
  // A click into another field takes the focus from the box.
  void leave() {
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    kvtest::pump(20);
  }
  // A click as a person makes it: through the window to whatever lies under the pointer.
  void clickInWindow(QPoint at) {
    // Sent to the native window, so Qt itself finds the widget under the pointer, as with a real
    // mouse. QTest::mouseClick on a widget would deliver the event straight to that widget. `at`
    // is in window coordinates.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    kvtest::pump(20);
  }
  void clickOnPicture() { clickInWindow(picture->mapTo(window, picture->rect().center())); }
  // The window's margin, where no child lies.
  void clickOnEmptyWindow() {
    // Fails if a layout change puts a child at this point. ASSERT leaves only this helper, so the
    // calling test goes on without the click.
    ASSERT_EQ(window->childAt(QPoint(5, 5)), nullptr);
    clickInWindow(QPoint(5, 5));
  }

  struct RowKind {
    const char* name;
    // Adds the row to the window once it shows its values; gives its box.
    std::function<QLineEdit*()> show;
    // The id that the returned box writes to; for a pair it is that of the lower value.
    int id;
    // What the box makes of 5000. The single slider stops at the range's 1000. A lower box is held
    // by its upper value of 200: the exposure row must stay below it (199), the eHDR row may equal
    // it (200).
    int clampedFrom5000;
  };
  std::vector<RowKind> rowKinds() {
    // Waiting for "100" makes sure the camera's value has arrived; an edit begun earlier could be
    // overwritten by it. EXPECT is used because the lambda returns a value, so the box is returned
    // even after a timeout.
    const auto shown = [this](auto* row, auto box) {
      layout->addWidget(row);
      EXPECT_TRUE(kvtest::waitUntil([&] { return row->isRowShown() && box(row)->text() == "100"; }));
      return box(row);
    };
    // Nothing is built until `show` is called. The entries outlive this function, so they hold
    // `shown` by copy. Rows shown earlier stay in the layout while later kinds are tested.
    return {
        {"property slider",
         [=, this] {
           return shown(UnifiedPropertySlider::isp(camera, IspPropertyType::brightness, true, window),
                        [](UnifiedPropertySlider* row) { return row->valueBox(); });
         },
         kIspBrightnessId, 1000},
        {"ISP exposure range slider",
         [=, this] {
           return shown(new IspExposureRangeSlider(camera, window),
                        [](IspExposureRangeSlider* row) { return row->minBox(); });
         },
         kExposureMinTimeId, 199},
        {"eHDR range slider",
         [=, this] {
           return shown(new IspEhdrRangeSlider(camera, IspPropertyType::ehdrExposureMinNumber,
                                               IspPropertyType::ehdrExposureMaxNumber, "eHDR Exposure", true, window),
                        [](IspEhdrRangeSlider* row) { return row->lowerBox(); });
         },
         kEhdrExposureMinId, 200},
    };
  }

  CameraEntity camera = kvtest::selectedCamera("/dev/video0");
  std::map<int, int> values = {{kIspBrightnessId, 100},
                               {kExposureMinTimeId, 100},
                               {kExposureMinTimeId + 1, 200},
                               {kEhdrExposureMinId, 100},
                               {kEhdrExposureMinId + 1, 200}};
  QVBoxLayout* layout = nullptr;
  QLineEdit* elsewhere = nullptr;
  QWidget* picture = nullptr;
};

TEST_F(ValueBoxEditTest, EachEditIsWrittenOnceAndRejectedTextNever) {
  const std::vector<RowKind> kinds = rowKinds();
  for (const RowKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    QLineEdit* box = kind.show();
    ASSERT_NE(box, nullptr);

    sdk->clearCalls();
    // Enter has already written 150, so the focus leaving afterwards must find nothing left to
    // apply.
    type(box, "150", true);
    leave();
    EXPECT_EQ(writes(kind.id), std::vector<int>{150}) << "Enter, then the focus leaves";

    sdk->clearCalls();
    type(box, "5000", true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return box->text() == QString::number(kind.clampedFrom5000); }));
    leave();
    EXPECT_EQ(writes(kind.id), std::vector<int>{kind.clampedFrom5000}) << "clamped on Enter, then the focus leaves";

    sdk->clearCalls();
    // The text goes back to the last accepted value, which is the clamped one from the step before
    // and not the 100 first read.
    type(box, "abc", true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return box->text() == QString::number(kind.clampedFrom5000); }));
    leave();
    EXPECT_EQ(writes(kind.id), std::vector<int>{}) << "rejected text, then the focus leaves";

    sdk->clearCalls();
    // 160 is below the limit of every kind (199, 200 and 1000), so the same number is expected for
    // all of them.
    type(box, "160", false);
    EXPECT_EQ(writes(kind.id), std::vector<int>{}) << "typing alone writes nothing";
    leave();
    EXPECT_EQ(writes(kind.id), std::vector<int>{160}) << "typed, then only the focus leaves";
    EXPECT_EQ(box->text(), "160");
  }
}

// The picture and the window's background take no focus: the click itself applies the text.
TEST_F(ValueBoxEditTest, AClickOutsideTheBoxAppliesTheTypedTextOnce) {
  for (const RowKind& kind : rowKinds()) {
    SCOPED_TRACE(kind.name);
    QLineEdit* box = kind.show();
    ASSERT_NE(box, nullptr);

    sdk->clearCalls();
    type(box, "5000", false);
    clickOnPicture();
    EXPECT_EQ(writes(kind.id), std::vector<int>{kind.clampedFrom5000}) << "typed, then a click on the picture";
    EXPECT_EQ(box->text(), QString::number(kind.clampedFrom5000));
    // The edit ended with the click on the picture. Another click outside and a real focus change
    // must not apply it a second time.
    clickOnEmptyWindow();
    leave();
    EXPECT_EQ(writes(kind.id), std::vector<int>{kind.clampedFrom5000}) << "later clicks and focus changes";

    sdk->clearCalls();
    type(box, "150", false);
    clickOnEmptyWindow();
    EXPECT_EQ(writes(kind.id), std::vector<int>{150}) << "typed, then a click on the empty window";
    EXPECT_EQ(box->text(), "150");

    sdk->clearCalls();
    type(box, "140", true);
    clickOnPicture();
    leave();
    EXPECT_EQ(writes(kind.id), std::vector<int>{140}) << "Enter, then a click outside";

    sdk->clearCalls();
    // The box gets the focus but no typing, so it still holds 140. Leaving it must not write that
    // value again.
    QTest::mouseClick(box, Qt::LeftButton);
    clickOnPicture();
    EXPECT_EQ(writes(kind.id), std::vector<int>{}) << "an unchanged text";

    sdk->clearCalls();
    // An empty box is rejected like any other invalid text: nothing is written and the 140 from
    // the earlier step returns.
    type(box, "", false);
    clickOnPicture();
    EXPECT_EQ(writes(kind.id), std::vector<int>{}) << "a rejected text";
    ASSERT_TRUE(kvtest::waitUntil([&] { return box->text() == "140"; })) << "the value is back";
  }
}

}  // namespace
}  // namespace kv
