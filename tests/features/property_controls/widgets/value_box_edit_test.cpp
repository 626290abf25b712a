// The value boxes of the three kinds of slider row apply each edit once: Enter and the focus
// leaving the box afterwards write one value, rejected text writes none.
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
constexpr int kExposureMinTimeId = 7;
constexpr int kEhdrExposureMinId = 23;

// Every ISP property on 0..1000; each row's box holds 100, the upper value of a pair is 200.
class ValueBoxEditTest : public kvtest::PropertyWidgetFixture {
 protected:
  void SetUp() override {
    PropertyWidgetFixture::SetUp();
    select(camera);
    sdk->on("getISPImageProcessing", FakeChannelHandler::computed([this](const json& args) {
              const int id = args.at(1).get<int>();
              return json{{"value", values.count(id) ? values[id] : 500}, {"flag", 0}};
            }));
    sdk->on("getISPImageProcessingRange",
            FakeChannelHandler::value(json{{"min", 0}, {"max", 1000}, {"step", 1}, {"default", 100}}));
    layout = new QVBoxLayout(window);
    elsewhere = new QLineEdit(window);
    layout->addWidget(elsewhere);
    window->resize(700, 300);
    window->show();
    window->activateWindow();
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

  CameraEntity camera = kvtest::selectedCamera("/dev/video0");
  std::map<int, int> values = {{kIspBrightnessId, 100},
                               {kExposureMinTimeId, 100},
                               {kExposureMinTimeId + 1, 200},
                               {kEhdrExposureMinId, 100},
                               {kEhdrExposureMinId + 1, 200}};
  QVBoxLayout* layout = nullptr;
  QLineEdit* elsewhere = nullptr;
};

TEST_F(ValueBoxEditTest, EachEditIsWrittenOnceAndRejectedTextNever) {
  struct RowKind {
    const char* name;
    // Adds the row to the window once it shows its values; gives its box.
    std::function<QLineEdit*()> show;
    int id;
    int clampedFrom5000;
  };
  const auto shown = [&](auto* row, auto box) {
    layout->addWidget(row);
    EXPECT_TRUE(kvtest::waitUntil([&] { return row->isRowShown() && box(row)->text() == "100"; }));
    return box(row);
  };
  const std::vector<RowKind> kinds = {
      {"property slider",
       [&] {
         return shown(UnifiedPropertySlider::isp(camera, IspPropertyType::brightness, true, window),
                      [](UnifiedPropertySlider* row) { return row->valueBox(); });
       },
       kIspBrightnessId, 1000},
      {"ISP exposure range slider",
       [&] {
         return shown(new IspExposureRangeSlider(camera, window),
                      [](IspExposureRangeSlider* row) { return row->minBox(); });
       },
       kExposureMinTimeId, 199},
      {"eHDR range slider",
       [&] {
         return shown(new IspEhdrRangeSlider(camera, IspPropertyType::ehdrExposureMinNumber,
                                             IspPropertyType::ehdrExposureMaxNumber, "eHDR Exposure", true, window),
                      [](IspEhdrRangeSlider* row) { return row->lowerBox(); });
       },
       kEhdrExposureMinId, 200},
  };
  for (const RowKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    QLineEdit* box = kind.show();
    ASSERT_NE(box, nullptr);

    sdk->clearCalls();
    type(box, "150", true);
    leave();
    EXPECT_EQ(writes(kind.id), std::vector<int>{150}) << "Enter, then the focus leaves";

    sdk->clearCalls();
    type(box, "5000", true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return box->text() == QString::number(kind.clampedFrom5000); }));
    leave();
    EXPECT_EQ(writes(kind.id), std::vector<int>{kind.clampedFrom5000}) << "clamped on Enter, then the focus leaves";

    sdk->clearCalls();
    type(box, "abc", true);
    ASSERT_TRUE(kvtest::waitUntil([&] { return box->text() == QString::number(kind.clampedFrom5000); }));
    leave();
    EXPECT_EQ(writes(kind.id), std::vector<int>{}) << "rejected text, then the focus leaves";

    sdk->clearCalls();
    type(box, "160", false);
    EXPECT_EQ(writes(kind.id), std::vector<int>{}) << "typing alone writes nothing";
    leave();
    EXPECT_EQ(writes(kind.id), std::vector<int>{160}) << "typed, then only the focus leaves";
    EXPECT_EQ(box->text(), "160");
  }
}

}  // namespace
}  // namespace kv
