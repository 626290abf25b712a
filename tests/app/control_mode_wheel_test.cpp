// The mouse wheel over the Control Mode column in the whole application: it scrolls the column
// past every value control and writes nothing to the simulated camera, unless the user has
// clicked the control first. One run per process.

#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <string>
#include <vector>

#include "features/property_controls/presentation/widgets/control_mode_content.h"
#include "features/property_controls/presentation/widgets/isp_ehdr_range_slider.h"
#include "features/property_controls/presentation/widgets/isp_enum_dropdowns.h"
#include "features/property_controls/presentation/widgets/isp_exposure_range_slider.h"
#include "features/property_controls/presentation/widgets/mode_toggle_button.h"
#include "features/property_controls/presentation/widgets/unified_property_slider.h"
#include "presentation/widgets/common/range_slider.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"
#include "presentation/widgets/layout/layout_section.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/sim_control.h"

namespace kv {
namespace {

// Rolls the wheel over controls of the Control Mode column and tells from the column's scroll bar,
// the brightness slider's value and the simulator's logged writes who took it. All widgets are
// found and awaited first, so that late loading does not move the column during a check. A table
// of unclicked controls follows, where only the scroll bar may move, and then a clicked slider,
// where the bar must stand still and one write must go out.
constexpr const char* kWheelCamera = "/dev/video0";
// One notch of a mouse wheel.
constexpr int kNotch = 120;

// One wheel notch over the centre of `widget`, as the window system delivers it: to the widget
// under the pointer, then on to its parents while it is ignored.
void wheel(QWidget* widget, int delta) {
  const QPoint local = widget->rect().center();
  // The notch goes in as the vertical angle delta, with no pixel delta. A positive value rolls
  // away from the user, which moves a scroll bar towards its minimum and a slider up.
  QWheelEvent event(QPointF(local), QPointF(widget->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // An event built by a program does not count as coming from the window system; this mark makes
  // Qt and the widgets see it as real input.
  QSpontaneKeyEvent::setSpontaneous(&event);
  // Called directly because QCoreApplication::sendEvent() would reset the spontaneous mark.
  qApp->notify(widget, &event);
}

// The writes the simulated camera received since its log was cleared ("method args").
std::vector<std::string> cameraWrites() {
  std::vector<std::string> writes;
  for (const auto& entry : kvtest::SimControl::instance().callLog()) {
    const std::string method = entry.value("method", "");
    // rfind() with position 0 is a prefix test: "setISPImageProcessing" is kept and
    // "getISPImageProcessing" is not, so reads that run meanwhile do not count.
    if (method.rfind("set", 0) == 0) writes.push_back(method + " " + entry.value("args", json()).dump());
  }
  return writes;
}

class ControlModeWheelTest : public kvtest::AppTestFixture {
 protected:
  ControlModeContent* controlMode() const {
    for (auto* section : window->findChildren<LayoutSection*>()) {
      if (section->section() == SectionType::controlMode && section->isVisible()) {
        return section->findChild<ControlModeContent*>();
      }
    }
    return nullptr;
  }
  // Starts at the parent and stops at the nearest scroll area around the widget; null if there is
  // none.
  static QScrollArea* columnOf(QWidget* widget) {
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(up)) return area;
    }
    return nullptr;
  }
  static UnifiedPropertySlider* sliderOf(ControlModeContent* content, IspPropertyType type) {
    for (auto* slider : content->findChildren<UnifiedPropertySlider*>()) {
      if (slider->key().type() == PropertyType(type)) return slider;
    }
    return nullptr;
  }
  // Clicks the slider's handle where it stands: the slider takes the focus, its value stays.
  static void clickHandle(QSlider* slider) {
    // The click has to hit the handle, since one on the groove could change the value. With a
    // range of 0 to 100, a width of 216 and the value 25, x is 8 + 50 = 58.
    const int handle = 16;
    const int x = handle / 2 + QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), slider->value(),
                                                               slider->width() - handle);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
  }
};

TEST_F(ControlModeWheelTest, TheWheelScrollsTheColumnPastEveryControlAndMovesOnlyAClickedSlider) {
  auto& sim = kvtest::SimControl::instance();
  start(QSize(1280, 800));
  if (HasFatalFailure()) return;
  chooseReadyCamera(kWheelCamera);
  if (HasFatalFailure()) return;
  ControlModeContent* content = controlMode();
  ASSERT_NE(content, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return content->view() == ControlModeContent::View::isp; }, 10000));
  UnifiedPropertySlider* brightness = sliderOf(content, IspPropertyType::brightness);
  ASSERT_NE(brightness, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return brightness->isRowShown() && brightness->slider()->isEnabled(); }, 10000));
  auto* exposureRange = content->findChild<IspExposureRangeSlider*>();
  ASSERT_NE(exposureRange, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return exposureRange->isRowShown(); }, 10000));
  auto* ehdrRange = content->findChild<IspEhdrRangeSlider*>();
  ASSERT_NE(ehdrRange, nullptr);
  IspEnumDropdown* flicker = nullptr;
  for (auto* dropdown : content->findChildren<IspEnumDropdown*>()) {
    if (dropdown->labelText() == "Flick Mode") flicker = dropdown;
  }
  ASSERT_NE(flicker, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return flicker->dropdown()->canOpen(); }, 10000));
  ModeToggleButton* exposureMode = nullptr;
  for (auto* toggle : content->findChildren<ModeToggleButton*>()) {
    // Recognised by its three entries; if several toggles had three, the last one found would be
    // taken.
    if (toggle->entryCount() == 3) exposureMode = toggle;
  }
  ASSERT_NE(exposureMode, nullptr);
  QScrollArea* column = columnOf(content);
  ASSERT_NE(column, nullptr);
  QScrollBar* bar = column->verticalScrollBar();
  // With nothing to scroll, the bar could not move and the loop below would prove nothing.
  ASSERT_GT(bar->maximum(), 0) << "the column scrolls at this window size";
  // Lets the layout settle, as a late change of the column's height could move the bar and look
  // like an effect of the wheel.
  kvtest::pump(200);

  struct Control {
    const char* name;
    QWidget* widget;
  };
  const std::vector<Control> controls = {
      {"property slider", brightness->slider()},
      {"property value box", brightness->valueBox()},
      {"exposure range slider", exposureRange->rangeSlider()},
      {"exposure limit box", exposureRange->minBox()},
      {"eHDR range slider", ehdrRange->rangeSlider()},
      {"Flick Mode dropdown", flicker->dropdown()},
      {"exposure mode toggle", exposureMode->entry(0)},
  };
  for (const Control& control : controls) {
    SCOPED_TRACE(control.name);
    column->ensureWidgetVisible(control.widget, 0, 100);
    // Read after ensureWidgetVisible(), which can move the bar itself. At the minimum the notch is
    // -120 and rolls down, anywhere else it is +120 and rolls up, so a bar that stays put means
    // the control kept the wheel.
    const int before = bar->value();
    // Towards the side the column can still move to.
    const int delta = before > bar->minimum() ? kNotch : -kNotch;
    const int sliderValue = brightness->slider()->value();
    sim.clearCallLog();
    wheel(control.widget, delta);
    // Gives a delayed write time to reach the log; without it the check for no writes could pass
    // too early.
    kvtest::pump(100);
    EXPECT_NE(bar->value(), before) << "the column scrolls";
    EXPECT_EQ(brightness->slider()->value(), sliderValue);
    EXPECT_FALSE(control.widget->hasFocus()) << "the wheel gives no focus";
    // Only brightness has its value compared directly; for the other controls, an unwanted change
    // would show as a write here.
    EXPECT_EQ(cameraWrites(), std::vector<std::string>{});
  }

  // Clicked, the slider takes the wheel: one notch is one step, as an arrow key is.
  QSlider* slider = brightness->slider();
  column->ensureWidgetVisible(slider, 0, 100);
  // Cleared before the click, so a click that shifted the value would leave a write of its own and
  // break the exact comparison below.
  sim.clearCallLog();
  clickHandle(slider);
  ASSERT_TRUE(slider->hasFocus());
  const int value = slider->value();
  // At the maximum, a notch upwards could not raise the value.
  ASSERT_LT(value, slider->maximum());
  const int scrolled = bar->value();
  wheel(slider, kNotch);
  // Checked without waiting, because notify() returns only after the event is handled. A plain
  // QSlider moves by as many steps as QApplication::wheelScrollLines() says; here it has to be
  // exactly one.
  EXPECT_EQ(slider->value(), value + slider->singleStep());
  EXPECT_EQ(bar->value(), scrolled) << "the focused slider keeps the wheel";
  // Built as JSON so that its text matches cameraWrites(): handle 1 and new value 51 would give
  // "setISPImageProcessing [1,0,51]".
  const json written = json::array({sim.handleOf(kWheelCamera), 0, value + slider->singleStep()});
  EXPECT_TRUE(kvtest::waitUntil([&] { return !cameraWrites().empty(); }, 5000));
  EXPECT_EQ(cameraWrites(), std::vector<std::string>{"setISPImageProcessing " + written.dump()});
  // A notch the other way undoes the step, so both directions have the same size.
  wheel(slider, -kNotch);
  EXPECT_EQ(slider->value(), value);
}

}  // namespace
}  // namespace kv
