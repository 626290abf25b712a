/*
 * Checks window control for a Qt window at two levels: the static geometry arithmetic with plain
 * rectangles, and the handler through its method channel against a real QWindow. In the channel
 * tests a call goes from the NativeWindowControlElinux wrapper through the registered handler to
 * the window, and kvtest::run yields its result. Gesture tests need a fixed order: place the
 * pointer, start the gesture, then send mouse events, since movement is measured from where the
 * pointer was at the start.
 */
#include "native_window_control_elinux/native_window_control_elinux_handler.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "core/platform/channel/method_channel.h"
#include "native_window_control_elinux/native_window_control_elinux.h"
#include "support/event_loop.h"

namespace {

using kv::json;
using kv::NativeWindowControlElinux;
using kv::NativeWindowControlElinuxHandler;

TEST(ResizedGeometryTest, EachDirectionMovesItsEdgesAndKeepsTheOthers) {
  const QRect start(100, 100, 1600, 900);
  const QSize minimum(1280, 720);
  struct Row {
    int direction;
    QRect expected;
  };
  // The delta is (50, 40) for each row, and an edge takes only its own axis. Left moves x from 100
  // to 150 and cuts the width from 1600 to 1550, so the right edge stays at 1700. The smallest
  // results, 1550 and 860, are above the minimum, so clamping plays no part here.
  const Row rows[] = {
      {1, QRect(100, 140, 1600, 860)},  // top
      {2, QRect(100, 100, 1600, 940)},  // bottom
      {3, QRect(150, 100, 1550, 900)},  // left
      {4, QRect(100, 100, 1650, 900)},  // right
      {5, QRect(150, 140, 1550, 860)},  // topLeft
      {6, QRect(100, 140, 1650, 860)},  // topRight
      {7, QRect(150, 100, 1550, 940)},  // bottomLeft
      {8, QRect(100, 100, 1650, 940)},  // bottomRight
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.direction);
    auto edges = NativeWindowControlElinuxHandler::edgesOf(row.direction);
    // Must be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(edges.has_value());
    EXPECT_EQ(NativeWindowControlElinuxHandler::resizedGeometry(start, *edges, QPoint(50, 40), minimum), row.expected);
  }
  // 0 and 9 sit just outside the valid codes 1 to 8 and give an empty optional.
  EXPECT_FALSE(NativeWindowControlElinuxHandler::edgesOf(0).has_value());
  EXPECT_FALSE(NativeWindowControlElinuxHandler::edgesOf(9).has_value());
}

TEST(ResizedGeometryTest, MinimumSizeHoldsAndTheOppositeEdgeStays) {
  const QRect start(100, 100, 1600, 900);
  const QSize minimum(1280, 720);
  auto resized = [&](int direction, QPoint delta) {
    return NativeWindowControlElinuxHandler::resizedGeometry(
        start, *NativeWindowControlElinuxHandler::edgesOf(direction), delta, minimum);
  };
  // 1600 - 400 would leave 1200, below 1280, so the width is held at 1280 and x becomes 1700 -
  // 1280 = 420 rather than 500. Clamping the width alone would push the right edge outwards.
  EXPECT_EQ(resized(3, QPoint(400, 0)), QRect(420, 100, 1280, 900));  // right edge stays at 1700
  EXPECT_EQ(resized(1, QPoint(0, 300)), QRect(100, 280, 1600, 720));  // bottom edge stays at 1000
  // Here the dragged edges are right and bottom, so the clamp changes only the size and the origin
  // stays at (100, 100).
  EXPECT_EQ(resized(8, QPoint(-900, -900)), QRect(100, 100, 1280, 720));
  EXPECT_EQ(resized(5, QPoint(-50, -60)), QRect(50, 40, 1650, 960));
}

class NativeWindowHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWindow>();
    window->setGeometry(200, 150, 1280, 720);
    window->show();
    kvtest::waitUntil([&] { return window->isExposed(); }, 2000);
    handler = NativeWindowControlElinuxHandler::install(window.get());
  }
  void TearDown() override {
    // The registry is reached through a global instance and outlasts the fixture, so the channel
    // entry goes first, before the handler and the window it works on.
    kv::ChannelRegistry::instance().removeHandler("native_window_control_elinux");
    handler.reset();
    window.reset();
  }

  // Puts the pointer where no window is and lets the move it causes pass.
  void parkPointer(QPoint global) {
    QCursor::setPos(window->screen(), global);
    kvtest::pump(20);
  }
  void sendMouse(QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    // The local position is worked out again for each event because the window moves during a
    // gesture. The event goes straight to the window and leaves the real cursor where parkPointer
    // put it.
    const QPointF local = QPointF(global - window->position());
    QMouseEvent event(type, local, QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &event);
  }

  std::unique_ptr<QWindow> window;
  std::shared_ptr<NativeWindowControlElinuxHandler> handler;
};

TEST_F(NativeWindowHandlerTest, SizePositionAndTitleComeFromTheWindow) {
  EXPECT_EQ(kvtest::run(NativeWindowControlElinux::getWindowSize()), QSizeF(1280, 720));
  EXPECT_EQ(kvtest::run(NativeWindowControlElinux::getWindowPosition()), QPointF(200, 150));

  EXPECT_TRUE(kvtest::run(NativeWindowControlElinux::setWindowSize(1400, 800)));
  EXPECT_EQ(window->size(), QSize(1400, 800));
  EXPECT_EQ(kvtest::run(NativeWindowControlElinux::getWindowSize()), QSizeF(1400, 800));

  EXPECT_TRUE(kvtest::run(NativeWindowControlElinux::setWindowTitle()));
  EXPECT_EQ(window->title(), "KoviraViewer");
}

TEST_F(NativeWindowHandlerTest, MaximiseMinimiseAndRestoreChangeTheWindowState) {
  EXPECT_FALSE(kvtest::run(NativeWindowControlElinux::isWindowMaximized()));
  EXPECT_TRUE(kvtest::run(NativeWindowControlElinux::maximizeWindow()));
  EXPECT_TRUE(kvtest::run(NativeWindowControlElinux::isWindowMaximized()));
  EXPECT_TRUE(kvtest::run(NativeWindowControlElinux::restoreWindow()));
  EXPECT_FALSE(kvtest::run(NativeWindowControlElinux::isWindowMaximized()));
  EXPECT_TRUE(kvtest::run(NativeWindowControlElinux::minimizeWindow()));
  EXPECT_TRUE(kvtest::run(NativeWindowControlElinux::isWindowMinimized()));
  EXPECT_TRUE(kvtest::run(NativeWindowControlElinux::restoreWindow()));
  EXPECT_FALSE(kvtest::run(NativeWindowControlElinux::isWindowMinimized()));
}

TEST_F(NativeWindowHandlerTest, RefusedSystemDragFollowsThePointerUntilRelease) {
  parkPointer(QPoint(5, 5));
  ASSERT_TRUE(kvtest::run(NativeWindowControlElinux::startWindowDrag()));
  // The handler follows the pointer itself only if the platform declined the system move;
  // otherwise these sent events would have no gesture to drive.
  if (!handler->isFollowingPointer()) GTEST_SKIP() << "the platform moves the window itself";

  // From (5, 5) to (35, 55) is (30, 50), which takes the window from (200, 150) to (230, 200).
  sendMouse(QEvent::MouseMove, QPoint(35, 55), Qt::LeftButton);
  EXPECT_EQ(window->position(), QPoint(230, 200));
  sendMouse(QEvent::MouseMove, QPoint(0, 0), Qt::LeftButton);
  EXPECT_EQ(window->position(), QPoint(195, 145));
  sendMouse(QEvent::MouseButtonRelease, QPoint(0, 0), Qt::NoButton);
  EXPECT_FALSE(handler->isFollowingPointer());
  // The left button is reported as held, yet the window stays: the release ended the gesture, and
  // a held button alone does not start another.
  sendMouse(QEvent::MouseMove, QPoint(100, 100), Qt::LeftButton);
  EXPECT_EQ(window->position(), QPoint(195, 145));
  EXPECT_EQ(window->size(), QSize(1280, 720));
}

TEST_F(NativeWindowHandlerTest, RefusedSystemResizeFollowsThePointerWithTheMinimumSize) {
  parkPointer(QPoint(5, 5));
  // The arguments are direction, minimum height, minimum width, in that order, as the minimumSize
  // check below confirms.
  ASSERT_TRUE(kvtest::run(NativeWindowControlElinux::startWindowResize(8, 720, 1280)));  // bottomRight
  if (!handler->isFollowingPointer()) GTEST_SKIP() << "the platform resizes the window itself";
  EXPECT_EQ(window->minimumSize(), QSize(1280, 720));

  sendMouse(QEvent::MouseMove, QPoint(105, 55), Qt::LeftButton);
  EXPECT_EQ(window->geometry(), QRect(200, 150, 1380, 770));
  // The pointer is now 500 left of and above its start, which would give 780 x 220, so both sides
  // stop at the minimum.
  sendMouse(QEvent::MouseMove, QPoint(-495, -495), Qt::LeftButton);
  EXPECT_EQ(window->geometry(), QRect(200, 150, 1280, 720));
  sendMouse(QEvent::MouseButtonRelease, QPoint(-495, -495), Qt::NoButton);
  EXPECT_FALSE(handler->isFollowingPointer());

  // A move without a button held also ends a gesture (its release went elsewhere).
  ASSERT_TRUE(kvtest::run(NativeWindowControlElinux::startWindowResize(5, 720, 1280)));  // topLeft
  // The start point is again the cursor at (5, 5), not the last sent event at (-495, -495). The
  // delta (-40, -30) moves the top left corner to (160, 120) and grows the size by 40 and 30.
  sendMouse(QEvent::MouseMove, QPoint(-35, -25), Qt::LeftButton);
  EXPECT_EQ(window->geometry(), QRect(160, 120, 1320, 750));
  // The move that ends the gesture is not applied either, so the geometry keeps its last value.
  sendMouse(QEvent::MouseMove, QPoint(-100, -100), Qt::NoButton);
  EXPECT_FALSE(handler->isFollowingPointer());
  EXPECT_EQ(window->geometry(), QRect(160, 120, 1320, 750));
}

TEST_F(NativeWindowHandlerTest, UnknownDirectionAndBadArgumentsAreRefused) {
  EXPECT_FALSE(kvtest::run(NativeWindowControlElinux::startWindowResize(9, 720, 1280)));
  EXPECT_FALSE(handler->isFollowingPointer());
  // A well-formed request with an unusable value answers false, while missing or wrongly typed
  // arguments below give an error reply.
  EXPECT_FALSE(kvtest::run(NativeWindowControlElinux::setWindowSize(0, 720)));
  EXPECT_EQ(window->size(), QSize(1280, 720));

  // Calls go through the raw channel because the typed wrapper cannot send a string as width or
  // leave out the minimum size.
  const kv::MethodChannel channel("native_window_control_elinux");
  const std::vector<std::pair<std::string, json>> bad = {
      {"setWindowSize", {{"width", "1280"}, {"height", 720}}},
      {"setWindowTitle", nullptr},
      {"startWindowResize", {{"direction", 8}}},
  };
  for (const auto& [method, arguments] : bad) {
    SCOPED_TRACE(method);
    kv::MethodReply reply = kvtest::run(channel.invoke(method, arguments));
    EXPECT_EQ(reply.kind, kv::MethodReply::Kind::error);
    EXPECT_EQ(reply.error.code, "INVALID_ARGUMENTS");
  }
  EXPECT_EQ(kvtest::run(channel.invoke("closeWindow")).kind, kv::MethodReply::Kind::notImplemented);
}

TEST_F(NativeWindowHandlerTest, GoneWindowIsAnErrorReply) {
  // The handler stays registered while its window is destroyed, so it has to notice the loss
  // itself and answer with an error, which the wrapper raises as an exception. TearDown can still
  // reset the empty pointer.
  window.reset();
  EXPECT_THROW(kvtest::run(NativeWindowControlElinux::getWindowSize()), kv::PlatformException);
  EXPECT_THROW(kvtest::run(NativeWindowControlElinux::startWindowDrag()), kv::PlatformException);
}

}  // namespace
