#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "core/platform/channel/plugin_library.h"
#include "kv_shared_frame_buffer.h"
#include "sim_fixture.h"

namespace {

using kvtest::json;
using namespace kvtest;

enum Format { yuy2 = 1, uyvy = 2, nv12 = 3, mjpg = 4 };

// One frame from getImageFromCamera, given back exactly once.
struct Frame {
  uint8_t* data = nullptr;
  int32_t size = 0;
  Frame() = default;
  Frame(Frame&& other) noexcept : data(std::exchange(other.data, nullptr)), size(other.size) {}
  Frame& operator=(Frame&& other) noexcept {
    std::swap(data, other.data);
    std::swap(size, other.size);
    return *this;
  }
  ~Frame() {
    if (data && size > 0) SimFrameApi::get().freeImageBuffer(data);
  }
  std::vector<uint8_t> bytes() const { return {data, data + std::max(size, 0)}; }
};

Frame grab(int64_t handle, int format, int width, int height, int timeoutMs = 3000) {
  Frame frame;
  frame.data = SimFrameApi::get().getImageFromCamera(static_cast<int32_t>(handle), &frame.size, timeoutMs, format,
                                                     width, height);
  return frame;
}

// A camera set with one slow (1 frame per second) camera of each interface.
json slowCameras() {
  return json::parse(R"({"cameras":[
    {"name":"Slow USB 0821","path":"/dev/video0","maker":true,
     "formats":[{"format":"YUY2","width":640,"height":480,"framerate":1}]},
    {"name":"Slow MIPI","path":"/dev/video2","maker":true,"interface":"MIPI_CSI2",
     "formats":[{"format":"NV12","width":640,"height":480,"framerate":1}]}]})");
}

class SimFramesTest : public SimTest {};

struct FormatCase {
  const char* path;
  int format;
  int width;
  int height;
  size_t rawSize;  // 0 for JPEG
  int lumaOffset;  // where a pixel's Y sits in its two bytes
};

// The Y value of the first pixel of the middle row: there the first bar starts, clear of the box.
int middleLuma(const Frame& frame, const FormatCase& c) {
  const size_t row = static_cast<size_t>(c.height / 2);
  const size_t stride = static_cast<size_t>(c.format == nv12 ? c.width : c.width * 2);
  return frame.data[row * stride + static_cast<size_t>(c.lumaOffset)];
}

TEST_F(SimFramesTest, FramesInEveryFormatAreTheTestPatternAndMove) {
  sim().setUnpaced(true);
  const FormatCase cases[] = {
      {kUsbCamera, yuy2, 1920, 1080, 1920 * 1080 * 2, 0},
      {kUsbCamera, uyvy, 1280, 720, 1280 * 720 * 2, 1},
      {kUsbCamera, nv12, 640, 480, 640 * 480 * 3 / 2, 0},
      {kMipiCamera, nv12, 1920, 1080, 1920 * 1080 * 3 / 2, 0},
      {kUsbCamera, mjpg, 1920, 1080, 0, 0},
      {kUvcCamera, mjpg, 640, 480, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " format " + std::to_string(c.format) + " " + std::to_string(c.width));
    int64_t h = startStream(c.path, c.format, c.width, c.height);
    Frame first = grab(h, c.format, c.width, c.height);
    Frame second = grab(h, c.format, c.width, c.height);
    ASSERT_NE(first.data, nullptr);
    ASSERT_NE(second.data, nullptr);
    ASSERT_GT(first.size, 0);
    EXPECT_NE(first.bytes(), second.bytes()) << "the pattern moves";
    if (c.rawSize) {
      EXPECT_EQ(static_cast<size_t>(first.size), c.rawSize);
      EXPECT_EQ(middleLuma(first, c), 180) << "the first bar is 75 % white";
    } else {
      QImage image;
      ASSERT_TRUE(image.loadFromData(first.data, first.size, "JPG"));
      EXPECT_EQ(image.size(), QSize(c.width, c.height));
      QColor firstBar = image.pixelColor(4, c.height / 2);
      EXPECT_NEAR(firstBar.red(), firstBar.blue(), 12) << "a grey-white first bar";
      EXPECT_GT(firstBar.red(), 150);
    }
    EXPECT_EQ(value("stopStreaming", h), ok);
  }
  EXPECT_EQ(sim().outstandingBuffers(), 0);
}

TEST_F(SimFramesTest, JpegQualityFollowsTheIspSetting) {
  sim().setUnpaced(true);
  int64_t h = startStream(kUsbCamera, mjpg, 1280, 720);
  EXPECT_EQ(value("setISPImageProcessing", json{h, 20, 95}), ok);
  size_t fine = grab(h, mjpg, 1280, 720).bytes().size();
  EXPECT_EQ(value("setISPImageProcessing", json{h, 20, 10}), ok);
  size_t coarse = grab(h, mjpg, 1280, 720).bytes().size();
  EXPECT_LT(coarse, fine);
}

// Frame calls waiting for a frame that is not yet due.
bool waitForWaitingFrameCalls(int count) {
  return waitUntil([count] { return SimControl::instance().globalState()["waitingFrameCalls"] == count; }, 30000);
}

TEST_F(SimFramesTest, FramesArePacedAtTheFormatRateUnlessUnpaced) {
  sim().reset(slowCameras());
  sim().holdClock(true);
  int64_t h = startStream(kUsbCamera, yuy2, 640, 480);
  Frame first = grab(h, yuy2, 640, 480, 0);
  EXPECT_EQ(first.size, 640 * 480 * 2) << "the first frame is there when the stream starts";
  Frame early = grab(h, yuy2, 640, 480, 0);
  EXPECT_EQ(early.data, nullptr);
  EXPECT_EQ(early.size, failed) << "the next one is a second away: time-out";
  // A time-out runs on the same clock.
  Frame waited;
  std::thread waiter([&] { waited = grab(h, yuy2, 640, 480, 20); });
  EXPECT_TRUE(waitForWaitingFrameCalls(1));
  sim().advanceClock(20);
  waiter.join();
  EXPECT_EQ(waited.size, failed) << "due at 1000 ms, after the time-out";
  sim().advanceClock(979);
  EXPECT_EQ(grab(h, yuy2, 640, 480, 0).size, failed) << "1 ms early";
  sim().advanceClock(1);
  EXPECT_GT(grab(h, yuy2, 640, 480, 0).size, 0) << "due now";
  sim().advanceClock(3500);
  EXPECT_GT(grab(h, yuy2, 640, 480, 0).size, 0) << "a late caller gets the newest frame";
  EXPECT_EQ(grab(h, yuy2, 640, 480, 0).size, failed) << "the frames in between are dropped";

  sim().setUnpaced(true);
  Frame a = grab(h, yuy2, 640, 480, 0);
  Frame b = grab(h, yuy2, 640, 480, 0);
  EXPECT_GT(a.size, 0);
  EXPECT_GT(b.size, 0);
  EXPECT_EQ(sim().cameraState(kUsbCamera)["framesServed"], 5);
}

struct EndCase {
  const char* name;
  std::function<void(SimTest*, int64_t)> end;
};

class SimBlockedFrameTest : public SimFramesTest {
 public:
  json callValue(const std::string& method, json args) { return value(method, std::move(args)); }
};

TEST_F(SimBlockedFrameTest, ABlockedFrameCallReturnsMinusThreeWhenTheStreamEnds) {
  const EndCase cases[] = {
      {"stop", [](SimTest* t, int64_t h) { static_cast<SimBlockedFrameTest*>(t)->callValue("stopStreaming", h); }},
      {"close", [](SimTest* t, int64_t h) { static_cast<SimBlockedFrameTest*>(t)->callValue("closeCamera", h); }},
      {"release",
       [](SimTest* t, int64_t h) { static_cast<SimBlockedFrameTest*>(t)->callValue("releaseCameraHandle", h); }},
      {"unplug", [](SimTest*, int64_t) { SimControl::instance().unplug(kUsbCamera); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim().reset(slowCameras());
    sim().holdClock(true);
    int64_t h = startStream(kUsbCamera, yuy2, 640, 480);
    Frame first = grab(h, yuy2, 640, 480);
    ASSERT_GT(first.size, 0);
    Frame blocked;
    std::thread waiter([&] { blocked = grab(h, yuy2, 640, 480, 3000); });
    EXPECT_TRUE(waitForWaitingFrameCalls(1));
    c.end(this, h);
    waiter.join();
    EXPECT_EQ(blocked.data, nullptr);
    EXPECT_EQ(blocked.size, noDevice);
    Frame after = grab(h, yuy2, 640, 480, 0);
    EXPECT_EQ(after.size, noDevice) << "nothing more from an ended stream";
  }
}

TEST_F(SimFramesTest, FrameCallsRefuseWhatNoCameraWouldServe) {
  sim().setUnpaced(true);
  int64_t h = openCamera(kUsbCamera);
  EXPECT_EQ(grab(h, yuy2, 640, 480).size, noDevice) << "open but not streaming";
  EXPECT_EQ(grab(987654, yuy2, 640, 480).size, noDevice);
  EXPECT_EQ(value("startStreaming", json{h, yuy2, 640, 480}), ok);
  EXPECT_EQ(grab(h, yuy2, 1280, 720).size, invalidArgument) << "not the streamed size";
  EXPECT_EQ(grab(h, 9, 640, 480).size, invalidArgument);
  EXPECT_EQ(SimFrameApi::get().getImageFromCamera(static_cast<int32_t>(h), nullptr, 0, yuy2, 640, 480), nullptr);
  // The same stream converted on request.
  EXPECT_EQ(grab(h, nv12, 640, 480).size, 640 * 480 * 3 / 2);
  SimFrameApi::get().freeImageBuffer(nullptr);
}

TEST_F(SimFramesTest, InjectedFrameResults) {
  sim().setUnpaced(true);
  int64_t usb = startStream(kUsbCamera, yuy2, 640, 480);
  int64_t plain = startStream(kUvcCamera, yuy2, 640, 480);
  sim().setFrameFault(kUsbCamera, KVSIM_FRAME_CODE, -4, 2);
  EXPECT_EQ(grab(usb, yuy2, 640, 480).size, -4);
  EXPECT_GT(grab(plain, yuy2, 640, 480).size, 0) << "another camera is not affected";
  EXPECT_EQ(grab(usb, yuy2, 640, 480).size, -4);
  EXPECT_GT(grab(usb, yuy2, 640, 480).size, 0) << "two times only";

  sim().setFrameFault("", KVSIM_FRAME_CODE, 0, 1);
  Frame none = grab(plain, yuy2, 640, 480);
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(none.size, 0);

  sim().setFrameFault(kUsbCamera, KVSIM_FRAME_OVERSIZE, 100, 1);
  Frame oversized = grab(usb, yuy2, 640, 480);
  EXPECT_EQ(oversized.size, 640 * 480 * 2 + 100);
  EXPECT_EQ(sim().outstandingBuffers(), 1);
  oversized = Frame();
  EXPECT_EQ(sim().outstandingBuffers(), 0);

  sim().setFrameFault(kUsbCamera, KVSIM_FRAME_ZERO_WITH_POINTER, 0, 1);
  int32_t size = 99;
  uint8_t* kept = SimFrameApi::get().getImageFromCamera(static_cast<int32_t>(usb), &size, 3000, yuy2, 640, 480);
  EXPECT_NE(kept, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(sim().outstandingBuffers(), 0) << "the library keeps a zero-size frame";

  sim().setFrameFault(kUsbCamera, KVSIM_FRAME_CODE, -1, -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(grab(usb, yuy2, 640, 480).size, failed);
  sim().clearFaults();
  EXPECT_GT(grab(usb, yuy2, 640, 480).size, 0);
  EXPECT_THROW(sim().setFrameFault("/dev/video9", KVSIM_FRAME_CODE, -1), std::runtime_error);
}

TEST_F(SimFramesTest, EveryBufferIsCountedUntilGivenBackOnce) {
  sim().setUnpaced(true);
  int64_t h = startStream(kUsbCamera, mjpg, 640, 480);
  Frame a = grab(h, mjpg, 640, 480);
  Frame b = grab(h, mjpg, 640, 480);
  EXPECT_EQ(sim().outstandingBuffers(), 2);
  uint8_t* raw = std::exchange(a.data, nullptr);
  SimFrameApi::get().freeImageBuffer(raw);
  EXPECT_EQ(sim().outstandingBuffers(), 1);
  SimFrameApi::get().freeImageBuffer(raw);
  EXPECT_EQ(sim().badReleases(), 1) << "a second give-back is counted, not freed again";
  uint8_t local[4] = {};
  SimFrameApi::get().freeImageBuffer(local);
  EXPECT_EQ(sim().badReleases(), 2);
  b = Frame();
  EXPECT_EQ(sim().outstandingBuffers(), 0);
  EXPECT_EQ(sim().globalState()["badReleases"], 2);
  sim().reset();  // clears the bad-release count for TearDown
}

// A DMA frame's descriptor mapped for reading.
std::vector<uint8_t> readDescriptor(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size <= 0) return {};
  const auto size = static_cast<size_t>(info.st_size);
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return {};
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(mapped), static_cast<uint8_t*>(mapped) + size);
  munmap(mapped, size);
  return bytes;
}

TEST_F(SimFramesTest, MipiCamerasGiveDmaDescriptorsThatAreReleasedOnce) {
  sim().setUnpaced(true);
  const auto& api = SimFrameApi::get();
  int64_t h = startStream(kMipiCamera, yuy2, 640, 480);
  int32_t fd1 = -1, fd2 = -1, status = 99;
  ASSERT_EQ(api.getImageDMAFromCamera(static_cast<int32_t>(h), &fd1, &status, 3000), 0);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(api.getImageDMAFromCamera(static_cast<int32_t>(h), &fd2, &status, 3000), 0);
  ASSERT_GE(fd1, 0);
  ASSERT_GE(fd2, 0);
  auto first = readDescriptor(fd1);
  auto second = readDescriptor(fd2);
  EXPECT_EQ(first.size(), 640u * 480u * 2u);
  EXPECT_EQ(first[640 * 2 * 240], 180) << "the middle row starts with the white bar";
  EXPECT_NE(first, second);
  EXPECT_EQ(sim().outstandingFds(), 2);

  EXPECT_EQ(api.releaseImageFd(static_cast<int32_t>(h) + 1, fd1), failed) << "not that handle's descriptor";
  EXPECT_EQ(api.releaseImageFd(static_cast<int32_t>(h), fd1), 0);
  EXPECT_EQ(api.releaseImageFd(static_cast<int32_t>(h), fd2), 0);
  EXPECT_EQ(sim().outstandingFds(), 0);
  EXPECT_EQ(api.releaseImageFd(static_cast<int32_t>(h), fd2), failed);
  EXPECT_EQ(sim().badReleases(), 2);
  sim().reset();
}

TEST_F(SimFramesTest, DmaResultsAndRefusals) {
  sim().setUnpaced(true);
  const auto& api = SimFrameApi::get();
  int64_t usb = startStream(kUsbCamera, yuy2, 640, 480);
  int32_t fd = 5, status = 0;
  EXPECT_EQ(api.getImageDMAFromCamera(static_cast<int32_t>(usb), &fd, &status, 3000), notSupported);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(status, notSupported);
  EXPECT_EQ(api.getImageDMAFromCamera(static_cast<int32_t>(usb), nullptr, &status, 3000), invalidArgument);

  int64_t mipi = startStream(kMipiCamera, mjpg, 640, 480);
  ASSERT_EQ(api.getImageDMAFromCamera(static_cast<int32_t>(mipi), &fd, &status, 3000), 0);
  auto jpeg = readDescriptor(fd);
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9) << "the descriptor is exactly the JPEG's size";
  EXPECT_EQ(api.releaseImageFd(static_cast<int32_t>(mipi), fd), 0);

  sim().setFrameFault(kMipiCamera, KVSIM_FRAME_CODE, -1, 1);
  EXPECT_EQ(api.getImageDMAFromCamera(static_cast<int32_t>(mipi), &fd, &status, 3000), 0);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(status, -1);
  sim().setFrameFault(kMipiCamera, KVSIM_FRAME_DMA_CALL_STATUS, 7, 1);
  EXPECT_EQ(api.getImageDMAFromCamera(static_cast<int32_t>(mipi), &fd, &status, 3000), 7);
  EXPECT_EQ(fd, -1);

  EXPECT_EQ(value("stopStreaming", mipi), ok);
  EXPECT_EQ(api.getImageDMAFromCamera(static_cast<int32_t>(mipi), &fd, &status, 3000), 0);
  EXPECT_EQ(status, noDevice);
  EXPECT_EQ(fd, -1);
}

TEST_F(SimFramesTest, ABlockedDmaCallReturnsWhenTheCameraIsUnplugged) {
  sim().reset(slowCameras());
  sim().holdClock(true);
  int64_t h = startStream(kMipiCamera, nv12, 640, 480);
  const auto& api = SimFrameApi::get();
  int32_t fd = -1, status = 0;
  ASSERT_EQ(api.getImageDMAFromCamera(static_cast<int32_t>(h), &fd, &status, 3000), 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(readDescriptor(fd).size(), 640u * 480u * 3u / 2u);
  int32_t blockedFd = 0, blockedStatus = 0;
  std::thread waiter([&] { api.getImageDMAFromCamera(static_cast<int32_t>(h), &blockedFd, &blockedStatus, 3000); });
  EXPECT_TRUE(waitForWaitingFrameCalls(1));
  ASSERT_TRUE(sim().unplug(kMipiCamera));
  waiter.join();
  EXPECT_EQ(blockedFd, -1);
  EXPECT_EQ(blockedStatus, noDevice);
  EXPECT_EQ(sim().outstandingFds(), 1) << "a descriptor handed out before stays the caller's";
  EXPECT_EQ(api.releaseImageFd(static_cast<int32_t>(h), fd), 0);
}

TEST_F(SimFramesTest, FrameCallsOnManyThreadsSurviveStreamChanges) {
  sim().setUnpaced(true);
  int64_t usb = startStream(kUsbCamera, mjpg, 640, 480);
  int64_t mipi = startStream(kMipiCamera, yuy2, 640, 480);
  std::atomic<bool> done{false};
  std::atomic<int> frames{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&, i] {
      const auto& api = SimFrameApi::get();
      while (!done) {
        if (i % 2 == 0) {
          Frame f = grab(usb, mjpg, 640, 480, 50);
          if (f.size > 0) ++frames;
        } else {
          int32_t fd = -1, status = 0;
          if (api.getImageDMAFromCamera(static_cast<int32_t>(mipi), &fd, &status, 50) == 0 && fd >= 0) {
            ++frames;
            api.releaseImageFd(static_cast<int32_t>(mipi), fd);
          }
        }
      }
    });
  }
  for (int round = 0; round < 10; ++round) {
    EXPECT_EQ(value("stopStreaming", usb), ok);
    EXPECT_EQ(value("startStreaming", json{usb, mjpg, 640, 480}), ok);
    EXPECT_EQ(value("setISPImageProcessing", json{usb, 0, round * 10}), ok);
    ASSERT_TRUE(sim().unplug(kMipiCamera));
    ASSERT_TRUE(sim().plug(kMipiCamera));
    pump(2);
  }
  done = true;
  for (auto& worker : workers) worker.join();
  EXPECT_GT(frames.load(), 0);
}

// The holds of kv_shared_frame_buffer.h, by which the texture output keeps a frame uncopied.
struct FrameHolds {
  KvFrameBufferRetainFn retain =
      kv::PluginLibrary::resolveAs<KvFrameBufferRetainFn>(KV_FRAME_BUFFER_LIBRARY, KV_FRAME_BUFFER_RETAIN_SYMBOL);
  KvFrameBufferReleaseFn release =
      kv::PluginLibrary::resolveAs<KvFrameBufferReleaseFn>(KV_FRAME_BUFFER_LIBRARY, KV_FRAME_BUFFER_RELEASE_SYMBOL);
};

TEST_F(SimFramesTest, AnotherHolderKeepsAFrameAfterItIsFreedUntilItLetsGo) {
  sim().setUnpaced(true);
  FrameHolds holds;
  ASSERT_NE(holds.retain, nullptr);
  ASSERT_NE(holds.release, nullptr);
  int64_t h = startStream(kUsbCamera, yuy2, 640, 480);
  Frame frame = grab(h, yuy2, 640, 480);
  ASSERT_GT(frame.size, 0);
  const size_t size = static_cast<size_t>(frame.size);
  EXPECT_EQ(holds.retain(frame.data, size + 1), -1) << "more bytes than the frame holds";
  EXPECT_EQ(holds.retain(frame.data + 2, 16), 0) << "not the start of a frame";
  uint8_t local[4] = {};
  EXPECT_EQ(holds.retain(local, sizeof local), 0);
  ASSERT_EQ(holds.retain(frame.data, size), 1);
  ASSERT_EQ(holds.retain(frame.data, size), 1);

  const std::vector<uint8_t> expected = frame.bytes();
  const uint8_t* kept = frame.data;
  frame = Frame();  // the application gives it back
  EXPECT_EQ(sim().outstandingBuffers(), 0);
  EXPECT_EQ(sim().globalState()["keptBuffers"], 1);
  EXPECT_EQ(holds.retain(kept, size), 0) << "a frame the application has freed cannot gain holders";
  holds.release(kept);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), kept)) << "still held once";
  holds.release(kept);
  EXPECT_EQ(sim().globalState()["keptBuffers"], 0);
  EXPECT_EQ(sim().badReleases(), 0);

  // A holder that lets go first leaves the frame to the application.
  Frame other = grab(h, yuy2, 640, 480);
  ASSERT_EQ(holds.retain(other.data, static_cast<size_t>(other.size)), 1);
  holds.release(other.data);
  EXPECT_EQ(sim().outstandingBuffers(), 1);
  other = Frame();
  EXPECT_EQ(sim().globalState()["keptBuffers"], 0);
  holds.release(local);
  EXPECT_EQ(sim().badReleases(), 1) << "letting go of what is not held is counted";
  sim().reset();  // clears the bad-release count for TearDown
}

TEST_F(SimFramesTest, AFrameRenderedBeforeItIsDueShowsTheSettingsAtItsTime) {
  sim().reset(json::parse(R"({"cameras":[{"name":"Ten fps 0821","path":"/dev/video0","maker":true,
     "formats":[{"format":"YUY2","width":640,"height":480,"framerate":10}]}]})"));
  sim().holdClock(true);
  const FormatCase c{kUsbCamera, yuy2, 640, 480, 640 * 480 * 2, 0};
  int64_t h = startStream(kUsbCamera, yuy2, 640, 480);
  Frame first = grab(h, yuy2, 640, 480);
  ASSERT_GT(first.size, 0);
  EXPECT_EQ(middleLuma(first, c), 180);
  Frame next;
  std::thread waiter([&] { next = grab(h, yuy2, 640, 480); });
  EXPECT_TRUE(waitForWaitingFrameCalls(1)) << "the call waits for the next frame, already rendered";
  constexpr int kSpecialEffectMode = 13;
  constexpr int kNegative = 3;
  EXPECT_EQ(value("setISPImageProcessing", json{h, kSpecialEffectMode, kNegative}), ok);
  sim().advanceClock(100);
  waiter.join();
  ASSERT_GT(next.size, 0);
  EXPECT_EQ(middleLuma(next, c), 251 - 180) << "the negative set while it waited";
  EXPECT_EQ(sim().cameraState(kUsbCamera)["framesServed"], 2);
}

}  // namespace
