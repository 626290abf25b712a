/*
 * Tests a window frame whose layout follows the size and state reported over a native method
 * channel, here answered by a fake. Canned replies reach the frame through the manager's pollOnce,
 * after which the content, border and resize handles are placed. In the other direction, presses
 * on the strip or a handle become channel calls that the fake records. A test therefore sets the
 * replies first, polls, and only then checks geometry or presses.
 */
#include "presentation/widgets/window/resizable_window.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "core/platform/channel/method_channel.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

constexpr const char* kChannel = "native_window_control_elinux";

class ResizableWindowTest : public ::testing::Test {
 protected:
  // The replies must exist before the first poll. The frame gets a size of its own here, yet its
  // content stays empty until a poll has brought the native size.
  void SetUp() override {
    native = FakeChannelHandler::install(kChannel);
    setNative(1280, 720, false, false);
    native->on("startWindowDrag", FakeChannelHandler::value(true));
    native->on("startWindowResize", FakeChannelHandler::value(true));
    content = new QWidget;
    button = new QPushButton("Tap", content);
    // Lies at y 10 to 39, inside the height of the strip that drags the window, so a test can show
    // that a press on a button starts no drag.
    button->setGeometry(300, 10, 80, 30);
    frame = std::make_unique<ResizableWindow>(content, manager);
    frame->resize(1280, 720);
    frame->show();
  }
  void TearDown() override {
    // The frame goes while the channel still has its handler, so calls made during its destruction
    // would still be answered.
    frame.reset();
    ChannelRegistry::instance().removeHandler(kChannel);
  }
  // Replaces the canned replies only; the frame notices the change at the next poll().
  void setNative(int width, int height, bool maximized, bool minimized) {
    json size = json::object();
    size["width"] = width;
    size["height"] = height;
    native->on("getWindowSize", FakeChannelHandler::value(size));
    native->on("isWindowMaximized", FakeChannelHandler::value(maximized));
    native->on("isWindowMinimized", FakeChannelHandler::value(minimized));
  }
  // pollOnce runs to its end, then the event loop turns briefly so that queued updates reach the
  // widgets.
  void poll() {
    kvtest::run(manager->pollOnce());
    kvtest::pump(5);
  }
  // A press at `at` in the content, a move of 30 px to the right, a release.
  void dragContent(QPoint at) {
    QTest::mousePress(content, Qt::LeftButton, {}, at);
    QTest::mouseMove(content, at + QPoint(30, 0));
    QTest::mouseRelease(content, Qt::LeftButton, {}, at + QPoint(30, 0));
    kvtest::pump(5);
  }

  kvtest::RootScope root;
  std::shared_ptr<FakeChannelHandler> native;
  std::shared_ptr<WindowManager> manager = std::make_shared<WindowManager>(false);
  QWidget* content = nullptr;
  QPushButton* button = nullptr;
  std::unique_ptr<ResizableWindow> frame;
};

// The frame widget is already 1280 by 720, so the empty rectangles show that the layout waits for
// the native reply instead of using the widget's size.
TEST_F(ResizableWindowTest, NothingShowsBeforeTheFirstSizeReply) {
  EXPECT_EQ(frame->contentArea(), QRect(0, 0, 0, 0));
  EXPECT_EQ(content->size(), QSize(0, 0));
}

TEST_F(ResizableWindowTest, BorderAndHandlesFollowTheNativeSize) {
  poll();
  EXPECT_EQ(frame->contentArea(), QRect(0, 0, 1280, 720));
  // A border of 4 px on each side: 1280 - 8 = 1272 and 720 - 8 = 712.
  EXPECT_EQ(content->geometry(), QRect(4, 4, 1272, 712));
  // Corner handles are 8 by 8, so the side handle begins at y 8 and is 720 - 16 = 704 high. Its x
  // is 1280 - 4 = 1276.
  EXPECT_EQ(frame->handle(ResizeDirection::right)->geometry(), QRect(1276, 8, 4, 704));
  EXPECT_EQ(frame->handle(ResizeDirection::left)->geometry(), QRect(0, 8, 4, 704));
  EXPECT_EQ(frame->handle(ResizeDirection::top)->geometry(), QRect(8, 0, 1264, 4));
  EXPECT_EQ(frame->handle(ResizeDirection::bottom)->geometry(), QRect(8, 716, 1264, 4));
  EXPECT_EQ(frame->handle(ResizeDirection::topRight)->geometry(), QRect(1272, 0, 8, 8));
  EXPECT_EQ(frame->handle(ResizeDirection::bottomLeft)->geometry(), QRect(0, 712, 8, 8));
  EXPECT_EQ(frame->handle(ResizeDirection::bottomRight)->cursor().shape(), Qt::SizeFDiagCursor);

  auto* handle = frame->handle(ResizeDirection::right);
  EXPECT_EQ(handle->currentColor(), QColor(Qt::white));
  kvtest::hover(handle);
  EXPECT_EQ(handle->currentColor(), QColor::fromRgba(0xFFF56323));
  kvtest::unhover(handle);
  EXPECT_EQ(handle->currentColor(), QColor(Qt::white));
}

TEST_F(ResizableWindowTest, AHandleStartsANativeResizeWithItsCode) {
  poll();
  const std::vector<std::pair<ResizeDirection, int>> codes{
      {ResizeDirection::top, 1},        {ResizeDirection::bottom, 2},     {ResizeDirection::left, 3},
      {ResizeDirection::right, 4},      {ResizeDirection::topLeft, 5},    {ResizeDirection::topRight, 6},
      {ResizeDirection::bottomLeft, 7}, {ResizeDirection::bottomRight, 8}};
  // Pressed in the order of the table, so that the recorded calls can be compared with it index by
  // index.
  for (const auto& [direction, code] : codes) {
    auto* handle = frame->handle(direction);
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center());
  }
  // The calls go out asynchronously, so all eight must have arrived before they are read by index.
  ASSERT_TRUE(kvtest::waitUntil([&] { return native->countOf("startWindowResize") == 8; }));
  auto calls = native->callsOf("startWindowResize");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(calls[static_cast<std::size_t>(i)].arguments["direction"], codes[i].second);
  // Compares the serialised text, so the order of the keys counts as well as their values.
  EXPECT_EQ(calls[0].arguments.dump(), R"({"direction":1,"minWidth":1280,"minHeight":720})");
}

TEST_F(ResizableWindowTest, TheTopStripDragsTheWindowLowerPressesAndButtonsDoNot) {
  poll();
  dragContent({600, 20});
  ASSERT_TRUE(kvtest::waitUntil([&] { return native->countOf("startWindowDrag") == 1; }));
  // At y 51 the press is already below the strip, while y 20 above was inside it.
  dragContent({600, 51});
  dragContent({600, 400});
  // In button coordinates: (5, 5) is (305, 15) in the content, at the height of the strip, but the
  // button takes the press.
  QTest::mousePress(button, Qt::LeftButton, {}, {5, 5});
  QTest::mouseMove(button, {40, 5});
  QTest::mouseRelease(button, Qt::LeftButton, {}, {40, 5});
  // Gives an unwanted extra call time to arrive; without it the count could be right merely
  // because it was read too early.
  kvtest::pump(10);
  EXPECT_EQ(native->countOf("startWindowDrag"), 1);
}

TEST_F(ResizableWindowTest, MaximisedNoBorderNoHandlesNoDrag) {
  setNative(1920, 1080, true, false);
  poll();
  // Without the border the content starts at 0, 0 and fills the whole native size.
  EXPECT_EQ(content->geometry(), QRect(0, 0, 1920, 1080));
  for (auto* handle : frame->handles()) EXPECT_FALSE(handle->isVisible());
  // The same point starts a drag when the window is not maximised.
  dragContent({600, 20});
  kvtest::pump(10);
  EXPECT_EQ(native->countOf("startWindowDrag"), 0);

  // Leaving the maximised state must bring the handles back at the next poll.
  setNative(1280, 720, false, false);
  poll();
  for (auto* handle : frame->handles()) EXPECT_TRUE(handle->isVisible());
}

TEST_F(ResizableWindowTest, MinimisedHandlesAreDrawnButStartNoResize) {
  // Only the minimised flag differs from the default replies, so the missing resize call is due to
  // that flag and not to the size.
  setNative(1280, 720, false, true);
  poll();
  auto* handle = frame->handle(ResizeDirection::left);
  EXPECT_TRUE(handle->isVisible());
  QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
  QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center());
  kvtest::pump(10);
  EXPECT_EQ(native->countOf("startWindowResize"), 0);
}

}  // namespace
}  // namespace kv
