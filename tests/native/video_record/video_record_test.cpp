#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <set>
#include <thread>

#include "core/platform/channel/method_channel.h"
#include "core/platform/channel/plugin_library.h"
#include "kv_channel_abi.h"
#include "native/ffprobe.h"
#include "native/media_test_frames.h"
#include "support/event_loop.h"
#include "support/process_locale.h"

namespace {

using namespace kvtest;

constexpr const char* kLibrary = "libvideo_record_plugin.so";
constexpr int kSuccess = 0, kAlreadyRecording = -1, kNotRecording = -2, kInvalidArguments = -4,
              kInitializationFailed = -5;

template <class Fn>
Fn symbol(const char* name) {
  std::string error;
  auto fn = kv::PluginLibrary::resolveAs<Fn>(kLibrary, name, &error);
  if (!fn) throw std::runtime_error(error);
  return fn;
}

// The recorder's clock in these tests: frames arrive when the test says.
std::atomic<int64_t> g_nowUs{0};
int64_t testClock() { return g_nowUs.load(); }

class VideoRecordTest : public ::testing::Test {
 protected:
  using AddFrame = int32_t (*)(const uint8_t*, int32_t, int32_t, int32_t, int32_t);
  using SetEncoding = int32_t (*)(int32_t);
  using EncoderName = size_t (*)(char*, size_t);
  using SetQueueLimits = void (*)(int64_t, int32_t);
  using SetClock = void (*)(int64_t (*)());
  using HoldEncoder = void (*)(int32_t);
  using Stats = void (*)(int64_t*, int64_t*, int64_t*, int64_t*);
  using LimitFileBytes = void (*)(int64_t);
  using SetEncodeDelay = void (*)(int64_t);

  AddFrame addFrameNow = symbol<AddFrame>("addVideoFrameBuffer");
  SetEncoding setEncoding = symbol<SetEncoding>("setVideoEncodingPreference");
  EncoderName encoderName = symbol<EncoderName>("kv_video_record_encoder_name");
  SetQueueLimits setQueueLimits = symbol<SetQueueLimits>("kv_video_record_set_queue_limits");
  SetClock setClock = symbol<SetClock>("kv_video_record_set_clock");
  HoldEncoder holdEncoder = symbol<HoldEncoder>("kv_video_record_hold_encoder");
  Stats stats = symbol<Stats>("kv_video_record_stats");
  LimitFileBytes limitFileBytes = symbol<LimitFileBytes>("kv_video_record_limit_file_bytes");
  SetEncodeDelay setEncodeDelay = symbol<SetEncodeDelay>("kv_video_record_set_encode_delay");
  kv::MethodChannel channel{"video_record"};
  QTemporaryDir folder;
  static constexpr int64_t kEncodeUs = 1000;

  // Frames arrive 1/30 s apart, the queue has room for all of them, and each frame counts as a
  // millisecond of the encoder's time, so what a test writes does not depend on how fast the
  // encoder is.
  void SetUp() override {
    setClock(testClock);
    setQueueLimits(int64_t(1) << 30, 100000);
    setEncodeDelay(kEncodeUs);
  }
  void TearDown() override {
    // A test's handler may reach what its body left behind (as when the body threw).
    channel.setMethodCallHandler(nullptr);
    holdEncoder(0);
    if (isRecording()) stop();
    setQueueLimits(0, 0);
    setClock(nullptr);
    limitFileBytes(0);
    setEncodeDelay(0);
  }

  int32_t addFrame(const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t format,
                   int64_t afterUs = 33333) {
    g_nowUs += afterUs;
    return addFrameNow(data, size, width, height, format);
  }
  struct Counts {
    int64_t received = 0, encoded = 0, dropped = 0, encodeUs = 0;
  };
  Counts counts() {
    Counts c;
    stats(&c.received, &c.encoded, &c.dropped, &c.encodeUs);
    return c;
  }

  std::string pathOf(const char* name) { return folder.filePath(name).toStdString(); }

  int start(const kv::json& args) { return kvtest::run(channel.invokeMethod("startRecording", args)).get<int>(); }
  int start(const std::string& path, int width, int height, int fps) {
    return start(kv::json{{"outputPath", path}, {"width", width}, {"height", height}, {"fps", fps}});
  }
  // The reply to "stopRecording": {"code"} and, for a recording stopped, its frame counts.
  kv::json stopReply() { return kvtest::run(channel.invokeMethod("stopRecording"), 30000); }
  int stop() { return stopReply().value("code", 1); }
  bool isRecording() { return kvtest::run(channel.invokeMethod("isRecording")).get<bool>(); }

  std::string lastEncoder() {
    char name[64] = {};
    encoderName(name, sizeof name);
    return name;
  }

  // A YUY2 frame whose pattern moves with `index`.
  static std::vector<uint8_t> movingFrame(int width, int height, int index) {
    std::vector<uint8_t> frame = packed422Frame(width, height, false);
    std::rotate(frame.begin(), frame.begin() + (index * 4) % frame.size(), frame.end());
    return frame;
  }
};

TEST_F(VideoRecordTest, SixtyFramesMakeAnAviThatFfprobeReadsForEachCodec) {
  struct Case {
    const char* name;
    int encoding;
    std::string codec;
  };
  // H.264 comes from libx264 where Debian's libavcodec has it; without any H.264 encoder the
  // recorder falls back to FFV1, which the encoder name then says.
  const std::vector<Case> cases = {{"FFV1", 0, "ffv1"}, {"H.264", 1, "h264"}};
  const int w = 320, h = 240;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(setEncoding(c.encoding), kSuccess);
    std::string path = pathOf((std::string(c.name) + ".avi").c_str());
    ASSERT_EQ(start(path, w, h, 30), kSuccess);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path)));  // the file is there before any frame
    EXPECT_TRUE(isRecording());
    for (int i = 0; i < 60; ++i) {
      auto frame = movingFrame(w, h, i);
      ASSERT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, 1), kSuccess) << "frame " << i;
    }
    ASSERT_EQ(stop(), kSuccess);
    EXPECT_FALSE(isRecording());

    std::string expectedCodec = c.codec;
    if (c.encoding == 1 && lastEncoder() == "ffv1") expectedCodec = "ffv1";
    auto video = probeVideo(path);
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->container, "avi");
    EXPECT_EQ(video->codec, expectedCodec);
    EXPECT_EQ(video->width, w);
    EXPECT_EQ(video->height, h);
    EXPECT_EQ(video->frames, 60);
  }
}

TEST_F(VideoRecordTest, FramesOfEveryFormatAndSizeAreConvertedAndShowTheirColours) {
  ASSERT_EQ(setEncoding(0), kSuccess);
  const int w = 64, h = 32;
  const QColor colour(200, 100, 50);
  // (200, 100, 50) in full-range BT.601.
  const Yuv camera{124, 86, 182};
  struct Input {
    int32_t format;
    std::vector<uint8_t> bytes;
    int width, height;
  };
  auto solidRgb = [&](int32_t format, int fw, int fh) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < fw * fh; ++i) {
      if (format == bgra) bytes.insert(bytes.end(), {50, 100, 200, 255});
      if (format == rgba) bytes.insert(bytes.end(), {200, 100, 50, 255});
      if (format == rgb) bytes.insert(bytes.end(), {200, 100, 50});
    }
    return bytes;
  };
  const std::vector<Input> inputs = {
      {mjpg, jpegOf(solidImage(w, h, colour), 100), w, h},
      {bgra, solidRgb(bgra, w, h), w, h},
      {rgba, solidRgb(rgba, w * 2, h * 2), w * 2, h * 2},  // scaled down to the file's size
      {rgb, solidRgb(rgb, w, h), w, h},
      // Full-range camera YUV of the same colour.
      {nv12, flatYuvFrame(nv12, w, h, camera), w, h},
      {uyvy, flatYuvFrame(uyvy, w, h, camera), w, h},
      {yuy2, flatYuvFrame(yuy2, w, h, camera), w, h},
  };
  std::string path = pathOf("mixed.avi");
  ASSERT_EQ(start(path, w, h, 25), kSuccess);
  for (const auto& input : inputs) {
    EXPECT_EQ(addFrame(input.bytes.data(), int32_t(input.bytes.size()), input.width, input.height, input.format),
              kSuccess)
        << "format " << input.format;
  }
  ASSERT_EQ(stop(), kSuccess);
  auto video = probeVideo(path);
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ(video->frames, int(inputs.size()));

  // Every frame decodes to the colour (through YUV and back: a few levels off). Camera YUV
  // read as limited range would come out with visibly more contrast.
  auto rgbBytes = decodeFramesRgb(path);
  ASSERT_TRUE(rgbBytes.has_value());
  const size_t frameBytes = size_t(w) * h * 3;
  ASSERT_EQ(rgbBytes->size(), frameBytes * inputs.size());
  for (size_t index = 0; index < inputs.size(); ++index) {
    const uint8_t* centre = rgbBytes->data() + index * frameBytes + (size_t(h / 2) * w + w / 2) * 3;
    EXPECT_NEAR(centre[0], 200, 8) << "frame " << index;
    EXPECT_NEAR(centre[1], 100, 8) << "frame " << index;
    EXPECT_NEAR(centre[2], 50, 8) << "frame " << index;
  }
}

TEST_F(VideoRecordTest, Ffv1FilesHoldEveryConvertedPixelOfEveryFrame) {
  ASSERT_EQ(setEncoding(0), kSuccess);
  // Full-range levels whose limited-range values are exact: black, mid-grey and white luma;
  // chroma at both ends and the centre.
  const uint8_t levels[3] = {0, 128, 255};
  const uint8_t lumaOut[3] = {16, 126, 235};
  const uint8_t chromaOut[3] = {16, 128, 240};
  struct Size {
    int width, height;
  };
  // 1280 x 722: rows that split evenly into neither the three rows of slices nor eight
  // conversion threads; 34 x 18: about as many threads as rows.
  const std::vector<Size> sizes = {{1280, 722}, {34, 18}};
  const int frames = 3;
  for (const Size& size : sizes) {
    const int w = size.width, h = size.height;
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const size_t pixels = size_t(w) * h;
    const std::string path = pathOf(("exact_" + std::to_string(w) + ".avi").c_str());
    ASSERT_EQ(start(path, w, h, 30), kSuccess);
    // Noise of the three levels, different in every frame; the expected file holds the planes
    // Y, U and V of each frame one after the other, as ffmpeg writes yuv422p.
    std::vector<uint8_t> expected;
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return int((seed >> 16) % 3);
    };
    for (int index = 0; index < frames; ++index) {
      std::vector<uint8_t> frame(pixels * 2);
      std::vector<uint8_t> y(pixels), u(pixels / 2), v(pixels / 2);
      for (size_t pair = 0; pair < pixels / 2; ++pair) {
        const int y0 = next(), cb = next(), y1 = next(), cr = next();
        uint8_t* p = frame.data() + pair * 4;
        p[0] = levels[y0], p[1] = levels[cb], p[2] = levels[y1], p[3] = levels[cr];
        y[pair * 2] = lumaOut[y0], y[pair * 2 + 1] = lumaOut[y1];
        u[pair] = chromaOut[cb], v[pair] = chromaOut[cr];
      }
      ASSERT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2), kSuccess);
      for (const auto* plane : {&y, &u, &v}) expected.insert(expected.end(), plane->begin(), plane->end());
    }
    ASSERT_EQ(stop(), kSuccess);
    EXPECT_EQ(counts().encoded, frames);
    auto video = probeVideo(path);
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->codec, "ffv1");
    auto decoded = runTool("/usr/bin/ffmpeg", {"-v", "error", "-i", QString::fromStdString(path), "-f", "rawvideo",
                                               "-pix_fmt", "yuv422p", "-"});
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(size_t(decoded->size()), expected.size()) << "frames in the file";
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      if (uint8_t(decoded->at(qsizetype(i))) != expected[i] && differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << "first at frame " << first / (pixels * 2) << ", byte " << first % (pixels * 2);
  }
}

TEST_F(VideoRecordTest, StartAndStopReportTheRecorderState) {
  EXPECT_FALSE(isRecording());
  EXPECT_EQ(stop(), kNotRecording);
  std::vector<uint8_t> frame = packed422Frame(16, 16, false);
  EXPECT_EQ(addFrame(frame.data(), int32_t(frame.size()), 16, 16, yuy2), kNotRecording);

  ASSERT_EQ(start(pathOf("a.avi"), 16, 16, 30), kSuccess);
  EXPECT_EQ(start(pathOf("b.avi"), 16, 16, 30), kAlreadyRecording);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pathOf("b.avi"))));
  EXPECT_EQ(stop(), kSuccess);
  EXPECT_EQ(stop(), kNotRecording);
}

// An AVI without a frame is a file that no decoder reads: stopping a recording that got none
// removes its file and tells the application why.
TEST_F(VideoRecordTest, ARecordingStoppedWithoutAFrameLeavesNoFileAndSaysSo) {
  std::vector<kv::json> reports;
  channel.setMethodCallHandler([&](const std::string& method, const kv::json& arguments) {
    if (method == "onRecordingFailed") reports.push_back(arguments);
  });
  // A stop while the encoder still opens (held, as FFV1 at 1080p that takes seconds to open on a
  // busy machine), and one once it has opened.
  struct Case {
    const char* name;
    int encoding;
    int width, height;
    bool opening;
  };
  const Case cases[] = {{"FFV1 at 1080p", 0, 1920, 1080, true}, {"H.264", 1, 320, 240, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    ASSERT_EQ(setEncoding(c.encoding), kSuccess);
    const std::string path = pathOf((std::string(c.name) + ".avi").c_str());
    holdEncoder(c.opening ? 1 : 0);
    ASSERT_EQ(start(path, c.width, c.height, 30), kSuccess);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    if (!c.opening) {
      ASSERT_TRUE(kvtest::waitUntil([&] { return !lastEncoder().empty(); }, 30000)) << "the encoder did not open";
    }
    EXPECT_EQ(stop(), kSuccess);
    holdEncoder(0);
    EXPECT_FALSE(isRecording());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
    ASSERT_TRUE(kvtest::waitUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports[0].value("outputPath", ""), path);
    EXPECT_EQ(reports[0].value("message", ""), "No frame was recorded; nothing was saved");
    EXPECT_FALSE(reports[0].value("fileKept", true));
    kvtest::pump(20);
    EXPECT_EQ(reports.size(), 1u);
  }
}

TEST_F(VideoRecordTest, BadArgumentsAreRefusedAndExistingFilesAreKept) {
  const std::string good = pathOf("x.avi");
  const std::vector<std::pair<const char*, kv::json>> bad = {
      {"empty path", {{"outputPath", ""}, {"width", 16}, {"height", 16}, {"fps", 30}}},
      {"relative path", {{"outputPath", "x.avi"}, {"width", 16}, {"height", 16}, {"fps", 30}}},
      {"missing folder", {{"outputPath", pathOf("no/such/x.avi")}, {"width", 16}, {"height", 16}, {"fps", 30}}},
      {"zero width", {{"outputPath", good}, {"width", 0}, {"height", 16}, {"fps", 30}}},
      {"negative height", {{"outputPath", good}, {"width", 16}, {"height", -1}, {"fps", 30}}},
      {"zero fps", {{"outputPath", good}, {"width", 16}, {"height", 16}, {"fps", 0}}},
      {"fps as text", {{"outputPath", good}, {"width", 16}, {"height", 16}, {"fps", "30"}}},
      {"no path", {{"width", 16}, {"height", 16}, {"fps", 30}}},
      {"no map", nullptr},
  };
  for (const auto& [name, args] : bad) {
    EXPECT_EQ(start(args), kInvalidArguments) << name;
  }
  EXPECT_FALSE(isRecording());

  QFile existing(QString::fromStdString(good));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("keep me");
  existing.close();
  EXPECT_EQ(start(good, 16, 16, 30), kInitializationFailed);
  EXPECT_EQ(QFileInfo(existing).size(), 7);

  EXPECT_EQ(setEncoding(2), kInvalidArguments);
  EXPECT_EQ(setEncoding(-1), kInvalidArguments);
}

TEST_F(VideoRecordTest, FramesThatDoNotFitTheirSizeOrFormatAreRefusedWhileRecording) {
  const int w = 32, h = 16;
  ASSERT_EQ(start(pathOf("refused.avi"), w, h, 30), kSuccess);
  std::vector<uint8_t> frame = packed422Frame(w, h, false);
  GuardedBuffer shortFrame(std::vector<uint8_t>(frame.begin(), frame.end() - 2));
  EXPECT_EQ(addFrame(shortFrame.data(), int32_t(shortFrame.size()), w, h, yuy2), kInvalidArguments);
  EXPECT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, 42), kInvalidArguments);
  EXPECT_EQ(addFrame(nullptr, int32_t(frame.size()), w, h, yuy2), kInvalidArguments);
  std::vector<uint8_t> otherSize = jpegOf(solidImage(w * 2, h, Qt::green));
  EXPECT_EQ(addFrame(otherSize.data(), int32_t(otherSize.size()), w, h, mjpg), kInvalidArguments);
  std::vector<uint8_t> garbage(300, 0x11);
  EXPECT_EQ(addFrame(garbage.data(), int32_t(garbage.size()), w, h, mjpg), kInvalidArguments);
  EXPECT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2), kSuccess);
  ASSERT_EQ(stop(), kSuccess);
  EXPECT_EQ(probeVideo(pathOf("refused.avi"))->frames, 1);
}

TEST_F(VideoRecordTest, FramesAreTimedByTheirArrivalSoTheFileLastsAsLongAsTheRecording) {
  const int w = 64, h = 48;
  for (int encoding : {0, 1}) {
    SCOPED_TRACE(encoding == 0 ? "FFV1" : "H.264");
    ASSERT_EQ(setEncoding(encoding), kSuccess);
    const std::string path = pathOf(encoding == 0 ? "uneven_ffv1.avi" : "uneven_h264.avi");
    ASSERT_EQ(start(path, w, h, 30), kSuccess);
    // Frames 33 ms and 100 ms apart, as from a camera that is late every other frame.
    int64_t firstUs = 0, lastUs = 0;
    const int frames = 20;
    for (int i = 0; i < frames; ++i) {
      auto frame = movingFrame(w, h, i);
      ASSERT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2, i % 2 ? 100000 : 33000), kSuccess);
      (i == 0 ? firstUs : lastUs) = g_nowUs;
    }
    ASSERT_EQ(stop(), kSuccess);
    // The last frame shows for one frame time.
    const double recordedSeconds = double(lastUs - firstUs) / 1e6 + 1.0 / 30;
    auto video = probeVideo(path);
    ASSERT_TRUE(video.has_value());
    EXPECT_NEAR(video->durationSeconds, recordedSeconds, 1.0 / 30);
    EXPECT_EQ(video->frames, frames) << "every frame decodes";
    auto decoded = decodeFramesRgb(path);
    ASSERT_TRUE(decoded.has_value()) << "the file decodes without errors";
  }
}

// The frames of a file are spread over a recording whose last frame came at `endSeconds` when
// they start with its first frame and no gap between two of them, or from the last to the end,
// is much longer than the recording shared evenly among them.
::testing::AssertionResult evenlySpread(std::vector<double> times, double endSeconds) {
  if (times.empty() || times.front() != 0) return ::testing::AssertionFailure() << "the first frame is missing";
  const double even = endSeconds / double(times.size());
  times.push_back(endSeconds);
  const double largest = kvtest::largestGapSeconds(times);
  if (largest <= 2 * even) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "a gap of " << largest << " s where " << even << " s would be even";
}

TEST_F(VideoRecordTest, AStalledEncoderThinsItsFullQueueEvenlyInsteadOfHoldingTheCaller) {
  ASSERT_EQ(setEncoding(0), kSuccess);
  const int w = 320, h = 240;
  setQueueLimits(int64_t(1) << 30, 5);
  holdEncoder(1);
  ASSERT_EQ(start(pathOf("stalled.avi"), w, h, 30), kSuccess);
  // The encoder takes nothing while held: every call must come back all the same.
  const int sent = 60;
  auto feeding = std::async(std::launch::async, [&] {
    int failures = 0;
    for (int i = 0; i < sent; ++i) {
      auto frame = movingFrame(w, h, i);
      failures += addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2) != kSuccess;
    }
    return failures;
  });
  ASSERT_EQ(feeding.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the caller was held";
  EXPECT_EQ(feeding.get(), 0);
  Counts held = counts();
  EXPECT_EQ(held.received, sent);
  EXPECT_EQ(held.encoded, 0);
  EXPECT_EQ(held.dropped, sent - 5);

  holdEncoder(0);
  ASSERT_EQ(stop(), kSuccess);
  EXPECT_EQ(counts().encoded, 5);
  auto video = probeVideo(pathOf("stalled.avi"));
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ(video->frames, 5);
  // The five frames left are spread over the two seconds, the first of them the first frame.
  const auto times = kvtest::framePacketTimes(pathOf("stalled.avi"));
  ASSERT_TRUE(times.has_value());
  ASSERT_EQ(times->size(), 5u);
  EXPECT_TRUE(evenlySpread(*times, double(sent - 1) / 30));
}

// Frames each beyond the queue's bytes: one waits while the encoder is busy, and a later one is
// left out rather than that one and then itself.
TEST_F(VideoRecordTest, AFrameBeyondTheQueuesBytesLeavesTheQueuedFrameInPlace) {
  ASSERT_EQ(setEncoding(1), kSuccess);
  const int w = 320, h = 240;
  setQueueLimits(1024, 0);
  ASSERT_EQ(start(pathOf("large_frames.avi"), w, h, 30), kSuccess);
  auto frame = movingFrame(w, h, 0);
  ASSERT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2), kSuccess);
  ASSERT_TRUE(kvtest::waitUntil([&] { return counts().encoded == 1; }));
  holdEncoder(1);
  for (int i = 1; i <= 2; ++i) {
    frame = movingFrame(w, h, i);
    ASSERT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2, 1000), kSuccess);
  }
  holdEncoder(0);
  ASSERT_EQ(stop(), kSuccess);
  const Counts stopped = counts();
  EXPECT_EQ(stopped.encoded, 2);
  EXPECT_EQ(stopped.dropped, 1);
}

TEST_F(VideoRecordTest, FramesThatArriveWhileTheEncoderOpensAreKeptUpToThreeSecondsOfThem) {
  // The queue's own bound at 30 fps: 90 frames.
  setQueueLimits(0, 0);
  ASSERT_EQ(setEncoding(0), kSuccess);
  const int w = 320, h = 240;
  auto feed = [&](int first, int count) {
    for (int i = first; i < first + count; ++i) {
      auto frame = movingFrame(w, h, i);
      ASSERT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2), kSuccess);
    }
  };
  // An encoder that takes long to open: what arrives meanwhile waits, up to three seconds of it;
  // beyond that, frames are left out where they lie closest together.
  holdEncoder(1);
  ASSERT_EQ(start(pathOf("slow_open.avi"), w, h, 30), kSuccess);
  feed(0, 100);
  Counts opening = counts();
  EXPECT_EQ(opening.received, 100);
  EXPECT_EQ(opening.encoded, 0);
  EXPECT_EQ(opening.dropped, 10);
  holdEncoder(0);
  ASSERT_TRUE(kvtest::waitUntil([&] { return counts().encoded == 90; })) << "the queued frames were not encoded";

  // Caught up, an encoder that keeps up with the camera gets every frame of a backlog it gets
  // through in time.
  holdEncoder(1);
  feed(100, 20);
  EXPECT_EQ(counts().dropped, 10);
  holdEncoder(0);
  ASSERT_EQ(stop(), kSuccess);
  auto video = probeVideo(pathOf("slow_open.avi"));
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ(video->frames, 110);
  const auto times = kvtest::framePacketTimes(pathOf("slow_open.avi"));
  ASSERT_TRUE(times.has_value());
  EXPECT_NEAR(times->back(), 119.0 / 30, 1e-6) << "the last frame is in the file";
  EXPECT_LE(kvtest::largestGapSeconds(*times), 2.0 / 30 + 1e-6) << "the frames left out were not spread";
}

TEST_F(VideoRecordTest, OverASecondOfFullHdFramesThatArriveWhileTheEncoderOpensIsKeptWhole) {
  // The queue's own bounds: 40 frames of 1080p YUY2 (166 MB, 1.3 s) wait for an encoder that
  // opens late (FFV1 at 1080p on a busy machine), and the file gets every one of them.
  setQueueLimits(0, 0);
  ASSERT_EQ(setEncoding(1), kSuccess);
  const int w = 1920, h = 1080, frames = 40;
  holdEncoder(1);
  ASSERT_EQ(start(pathOf("full_hd_open.avi"), w, h, 30), kSuccess);
  for (int i = 0; i < frames; ++i) {
    const auto frame = movingFrame(w, h, i);
    ASSERT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2), kSuccess);
  }
  EXPECT_EQ(counts().dropped, 0) << "while the encoder opened";
  holdEncoder(0);
  ASSERT_EQ(stop(), kSuccess);
  const Counts stopped = counts();
  EXPECT_EQ(stopped.encoded, frames);
  EXPECT_EQ(stopped.dropped, 0);
  auto video = probeVideo(pathOf("full_hd_open.avi"));
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ(video->frames, frames);
}

TEST_F(VideoRecordTest, AnEncoderSlowerThanTheCameraKeepsAnEvenShareOfTheFramesToTheEnd) {
  // Each frame takes 80 ms to encode (at most 12.5 of them a second) while the camera delivers 30,
  // and the encoder opens only after one and a half seconds of frames (as FFV1 at 1080p on a busy
  // machine): it never catches up with what queued meanwhile.
  setQueueLimits(0, 0);
  setEncodeDelay(80000);
  ASSERT_EQ(setEncoding(0), kSuccess);
  const int w = 320, h = 240, sent = 180, opensAfter = 45;
  const std::string path = pathOf("slow_encoder.avi");
  holdEncoder(1);
  ASSERT_EQ(start(path, w, h, 30), kSuccess);
  for (int i = 0; i < sent; ++i) {
    if (i == opensAfter) holdEncoder(0);
    auto frame = movingFrame(w, h, i);
    ASSERT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2), kSuccess);
    std::this_thread::sleep_for(std::chrono::microseconds(33333));
  }
  const Counts fed = counts();
  EXPECT_EQ(fed.received, sent);
  EXPECT_GT(fed.dropped, 0);
  const kv::json reply = stopReply();
  ASSERT_EQ(reply.value("code", 1), kSuccess);
  const Counts stopped = counts();
  EXPECT_EQ(stopped.dropped, fed.dropped) << "the stop encoded every queued frame";
  EXPECT_EQ(stopped.encoded + stopped.dropped, sent);
  EXPECT_EQ(reply.value("framesReceived", -1), sent);
  EXPECT_EQ(reply.value("framesDropped", -1), stopped.dropped);

  const auto times = kvtest::framePacketTimes(path);
  ASSERT_TRUE(times.has_value());
  EXPECT_EQ(int64_t(times->size()), stopped.encoded);
  ASSERT_FALSE(times->empty());
  // The last frames may be among those left out, as any others.
  EXPECT_GE(times->back(), double(sent - 1) / 30 - 0.25) << "the file does not last as long as the recording";
  EXPECT_LE(kvtest::largestGapSeconds(*times), 0.25) << "frames were dropped in a run, not spread";
  EXPECT_TRUE(decodeFramesRgb(path).has_value());
}

// A stop whose queue the encoder cannot get through in the stop's time, however slow the encoder
// is and whether it was still opening (held here, as FFV1 at 1080p on a busy machine) or had
// encoded only its first frames: the file holds the recording's first and last frames and an even
// share of those between, and the stop plans within its limit of four seconds.
TEST_F(VideoRecordTest, AStopThatCannotEncodeTheWholeQueueInTimeKeepsTheFirstAndLastFramesAndAnEvenShare) {
  struct Case {
    const char* name;
    int64_t encodeUs;
    int sent;
    int encodedBefore;  // frames encoded before the encoder is held; 0: held while it opens
  };
  const Case cases[] = {
      {"four seconds of frames at 100 ms each, the encoder opening", 100000, 120, 0},
      {"twenty frames at 800 ms each, the encoder opening", 800000, 20, 0},
      {"twenty frames at 800 ms each, two of them encoded", 800000, 20, 2},
  };
  ASSERT_EQ(setEncoding(0), kSuccess);
  const int w = 320, h = 240;
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setEncodeDelay(c.encodeUs);
    const std::string path = pathOf(("thinned_stop_" + std::to_string(run++) + ".avi").c_str());
    holdEncoder(c.encodedBefore == 0);
    ASSERT_EQ(start(path, w, h, 30), kSuccess);
    for (int i = 0; i < c.sent; ++i) {
      if (i > 0 && i == c.encodedBefore) holdEncoder(1);
      auto frame = movingFrame(w, h, i);
      ASSERT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2), kSuccess);
      if (i < c.encodedBefore) {
        ASSERT_TRUE(kvtest::waitUntil([&] { return counts().encoded == i + 1; }, 30000));
      }
    }
    ASSERT_EQ(counts().dropped, 0);
    const kv::json reply = stopReply();
    holdEncoder(0);
    ASSERT_EQ(reply.value("code", 1), kSuccess);
    const Counts stopped = counts();
    EXPECT_GT(stopped.dropped, 0);
    EXPECT_EQ(stopped.encoded + stopped.dropped, c.sent);
    EXPECT_EQ(reply.value("framesReceived", -1), c.sent);
    EXPECT_EQ(reply.value("framesDropped", -1), stopped.dropped);
    EXPECT_LE((stopped.encoded - c.encodedBefore) * c.encodeUs, 4000000) << "the stop took longer than its limit";
    const auto times = kvtest::framePacketTimes(path);
    ASSERT_TRUE(times.has_value());
    ASSERT_EQ(int64_t(times->size()), stopped.encoded);
    ASSERT_GE(times->size(), 3u) << "no frame between the first and the last";
    EXPECT_NEAR(times->front(), 0, 1e-6);
    EXPECT_NEAR(times->back(), double(c.sent - 1) / 30, 1e-6) << "the last frame was lost";
    EXPECT_TRUE(evenlySpread(*times, double(c.sent - 1) / 30));
  }
}

// The chunks of an AVI file after its RIFF header, and the RIFF header's size field. Nothing when
// the chunks do not end exactly at the end of the file.
struct AviLayout {
  int64_t fileBytes = 0;
  uint32_t riffBytes = 0;
  std::vector<std::pair<std::string, uint32_t>> chunks;  // tag and size
};

std::optional<AviLayout> readAviLayout(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  auto le32 = [&](qsizetype at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
  };
  if (bytes.size() < 12 || bytes.left(4) != "RIFF" || bytes.mid(8, 4) != "AVI ") return std::nullopt;
  AviLayout layout;
  layout.fileBytes = bytes.size();
  layout.riffBytes = le32(4);
  qsizetype at = 12;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = le32(at + 4);
    layout.chunks.emplace_back(bytes.mid(at, 4).toStdString(), size);
    at += 8 + qsizetype(size) + qsizetype(size & 1);
  }
  if (at != bytes.size()) return std::nullopt;
  return layout;
}

// Makes the process's files end at `maxBytes` (writes beyond fail with EFBIG) while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(int64_t maxBytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = rlim_t(maxBytes);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousSignal_);
  }

 private:
  rlimit saved_{};
  void (*previousSignal_)(int) = nullptr;
};

// The window shows the recorder's reasons as they come, and it is in English whatever the locale:
// FFV1 cannot cut a frame two pixels wide into its slices, and the system's text for that stays
// English where the C library would translate it.
TEST_F(VideoRecordTest, AReasonFromTheSystemReadsInEnglishUnderAnotherLocale) {
  kvtest::ScopedProcessLocale german(kvtest::kCommaDecimalLocale);
  if (!german.active()) GTEST_SKIP() << kvtest::kCommaDecimalLocale << " is not installed";
  std::vector<kv::json> reports;
  channel.setMethodCallHandler([&](const std::string& method, const kv::json& arguments) {
    if (method == "onRecordingFailed") reports.push_back(arguments);
  });
  ASSERT_EQ(setEncoding(0), kSuccess);
  const int w = 2, h = 2;
  ASSERT_EQ(start(pathOf("narrow.avi"), w, h, 30), kSuccess);
  auto frame = movingFrame(w, h, 0);
  ASSERT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2), kSuccess);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !reports.empty(); }));
  EXPECT_EQ(reports[0].value("message", ""),
            "Cannot start the recording: no usable encoder (ffv1: Function not implemented)");
}

TEST_F(VideoRecordTest, AFullDiskEndsTheRecordingAtTheFirstFrameThatDoesNotFitAndKeepsWhatWasWritten) {
  enum class Limit { disk, fileSize };
  struct Case {
    const char* name;
    Limit limit;
    int64_t maxBytes;
    int width, height;
    int slotsPerFrame;  // frames come 1/30 s apart, or late, leaving empty slots in the file
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"a full disk", Limit::disk, 300000, 160, 120, 1, "No space left on device"},
      {"a full disk with late frames", Limit::disk, 300000, 160, 120, 3, "No space left on device"},
      {"a file size limit", Limit::fileSize, 300000, 160, 120, 1, "File too large"},
      {"a disk full before the first frame", Limit::disk, 100000, 640, 480, 1, "No space left on device"},
  };
  ASSERT_EQ(setEncoding(0), kSuccess);
  std::vector<kv::json> reports;
  channel.setMethodCallHandler([&](const std::string& method, const kv::json& arguments) {
    if (method == "onRecordingFailed") reports.push_back(arguments);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    const std::string path = pathOf((std::string(c.name) + ".avi").c_str());
    const int w = c.width, h = c.height;
    int sent = 0;
    {
      std::optional<FileSizeLimit> fileSizeLimit;
      if (c.limit == Limit::disk) limitFileBytes(c.maxBytes);
      if (c.limit == Limit::fileSize) fileSizeLimit.emplace(c.maxBytes);
      ASSERT_EQ(start(path, w, h, 30), kSuccess);
      // One frame at a time, each encoded before the next comes, until the recorder reports the end.
      while (sent < 300 && reports.empty()) {
        auto frame = movingFrame(w, h, sent);
        ASSERT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2, c.slotsPerFrame * 33333), kSuccess)
            << "frame " << sent;
        ++sent;
        ASSERT_TRUE(kvtest::waitUntil([&] { return counts().encoded == sent || !reports.empty(); }, 30000));
      }
      limitFileBytes(0);
    }
    ASSERT_EQ(reports.size(), 1u) << "the recording ended once, by itself";
    const Counts ended = counts();
    EXPECT_EQ(ended.received, sent);
    EXPECT_EQ(ended.encoded, sent - 1) << "every frame before the one that did not fit is in the file";
    EXPECT_EQ(reports[0].value("message", ""), "Cannot write " + path + ": " + c.cause);
    EXPECT_EQ(reports[0].value("outputPath", ""), path);

    // The recorder records no more: frames and a stop are refused, a new recording starts.
    EXPECT_FALSE(isRecording());
    auto frame = movingFrame(w, h, sent);
    EXPECT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2), kNotRecording);
    EXPECT_EQ(stop(), kNotRecording);
    kvtest::pump(50);
    EXPECT_EQ(reports.size(), 1u);

    if (ended.encoded == 0) {
      EXPECT_FALSE(reports[0].value("fileKept", true));
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path))) << "a file without a frame is removed";
      continue;
    }
    EXPECT_TRUE(reports[0].value("fileKept", false));
    EXPECT_GE(ended.encoded, 3);
    // A whole AVI: its size field and index written over exactly the frames that were encoded
    // (and the empty chunks of the slots between them).
    const auto layout = readAviLayout(path);
    ASSERT_TRUE(layout.has_value()) << "the chunks end where the file ends";
    EXPECT_LE(layout->fileBytes, c.maxBytes);
    EXPECT_EQ(int64_t(layout->riffBytes), layout->fileBytes - 8);
    ASSERT_FALSE(layout->chunks.empty());
    const int64_t indexed = (ended.encoded - 1) * c.slotsPerFrame + 1;
    EXPECT_EQ(layout->chunks.back(), std::make_pair(std::string("idx1"), uint32_t(16 * indexed)));
    auto video = probeVideo(path);
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->frames, ended.encoded);
    EXPECT_EQ(countFramePackets(path), ended.encoded);
    EXPECT_TRUE(decodeFramesRgb(path).has_value());
  }
  ASSERT_EQ(start(pathOf("after.avi"), 16, 16, 30), kSuccess);
  EXPECT_EQ(stop(), kSuccess);
}

// Set for the process that the exit test starts.
constexpr const char* kExitChildVariable = "KOVIRA_RECORDER_EXIT_CHILD";
constexpr const char* kEncoderLibrary = "libvideo_record_encoder.so";

// What the exit handler uses, found while the process runs: the application object is gone then.
std::atomic<int> g_exitReply{1};
KvChannelCallFn g_exitChannelCall = nullptr;
std::string g_exitEncoderPath;
std::string g_exitRecordingArguments;

void keepExitReply(void*, int64_t, int kind, const char* payload) {
  if (kind == KV_REPLY_VALUE && payload) g_exitReply = std::atoi(payload);
}
void ignoreApplicationCall(void*, const char*, const char*) {}

// Runs after the recorder's own exit handlers: starts a recording, which loads the encoder library
// unless the process has begun to exit, and ends the process with 3 if the library was loaded.
void startRecordingWhileExiting() {
  g_exitChannelCall("video_record", 1, "startRecording", g_exitRecordingArguments.c_str());
  const bool loaded = dlopen(g_exitEncoderPath.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
  std::printf("EXIT startRecording %d, encoder library %s\n", g_exitReply.load(), loaded ? "loaded" : "not loaded");
  std::fflush(stdout);
  std::_Exit(loaded ? 3 : 0);
}

// The process that the next test starts: the recorder is loaded, and as the process exits it is
// asked for a recording.
TEST(VideoRecordExitTest, DISABLED_AsksForARecordingWhileExiting) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty(kExitChildVariable));
  g_exitEncoderPath = QCoreApplication::applicationDirPath().toStdString() + "/" + kEncoderLibrary;
  g_exitRecordingArguments = kv::json{
      {"outputPath", qEnvironmentVariable(kExitChildVariable).toStdString() + "/exit.avi"},
      {"width", 16},
      {"height", 16},
      {"fps", 30}}.dump();
  // Registered before the recorder is loaded, so it runs after the recorder's exit handlers.
  std::atexit(startRecordingWhileExiting);
  auto open = reinterpret_cast<KvChannelOpenFn>(kv::PluginLibrary::resolve(kLibrary, KV_CHANNEL_OPEN_SYMBOL));
  g_exitChannelCall = reinterpret_cast<KvChannelCallFn>(kv::PluginLibrary::resolve(kLibrary, KV_CHANNEL_CALL_SYMBOL));
  ASSERT_TRUE(open && g_exitChannelCall);
  ASSERT_EQ(open("video_record", nullptr, keepExitReply, ignoreApplicationCall), 0);
  EXPECT_EQ(dlopen(g_exitEncoderPath.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded too early";
}

// A library loaded while exit() runs the libraries' destructors runs the constructors of those
// already torn down again (libgomp, which FFmpeg needs, aborts then): once the process exits, the
// recorder loads its encoder library no more.
TEST(VideoRecordExitTest, NoEncoderLibraryIsLoadedOnceTheProcessExits) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kExitChildVariable, folder.path());
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=VideoRecordExitTest.DISABLED_*"});
  ASSERT_TRUE(process.waitForStarted(10000));
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString output = QString::fromUtf8(process.readAllStandardOutput());
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("EXIT startRecording -5, encoder library not loaded")) << output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("exit.avi")));
}

// The threads of this process.
std::set<std::string> threadIds() {
  std::set<std::string> ids;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') ids.insert(entry->d_name);
    }
    closedir(tasks);
  }
  return ids;
}

constexpr const char* kThreadsChildVariable = "KOVIRA_RECORDER_THREADS_CHILD";
std::set<std::string> g_threadsBeforeRecorder;

// Runs after the recorder's own exit handlers: ends the process with 0 once every thread made
// since the recorder was loaded has ended (a thread just joined may still be listed a moment),
// with 3 when one is left.
void checkThreadsLeftAtExit() {
  auto left = [] {
    const std::set<std::string> now = threadIds();
    return std::any_of(now.begin(), now.end(),
                       [](const std::string& id) { return !g_threadsBeforeRecorder.count(id); });
  };
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (left() && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool anyLeft = left();
  std::printf("EXIT recorder threads %s\n", anyLeft ? "left" : "ended");
  std::fflush(stdout);
  std::_Exit(anyLeft ? 3 : 0);
}

// The process that the next test starts: it loads the recorder, whose encoder library loads in the
// background, and exits with a recording running whose encoder holds three frames.
TEST(VideoRecordExitTest, DISABLED_ExitsWhileRecording) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty(kThreadsChildVariable));
  const std::string encoderPath = QCoreApplication::applicationDirPath().toStdString() + "/" + kEncoderLibrary;
  g_threadsBeforeRecorder = threadIds();
  // Registered before the recorder is loaded, so it runs after the recorder's exit handlers.
  std::atexit(checkThreadsLeftAtExit);
  auto open = reinterpret_cast<KvChannelOpenFn>(kv::PluginLibrary::resolve(kLibrary, KV_CHANNEL_OPEN_SYMBOL));
  g_exitChannelCall = reinterpret_cast<KvChannelCallFn>(kv::PluginLibrary::resolve(kLibrary, KV_CHANNEL_CALL_SYMBOL));
  ASSERT_TRUE(open && g_exitChannelCall);
  ASSERT_EQ(open("video_record", nullptr, keepExitReply, ignoreApplicationCall), 0);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dlopen(encoderPath.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr; }, 60000))
      << "the encoder library was not loaded";
  const int w = 64, h = 48;
  symbol<void (*)(int32_t)>("kv_video_record_hold_encoder")(1);
  const std::string arguments = kv::json{
      {"outputPath", qEnvironmentVariable(kThreadsChildVariable).toStdString() + "/running.avi"},
      {"width", w},
      {"height", h},
      {"fps", 30}}.dump();
  g_exitChannelCall("video_record", 1, "startRecording", arguments.c_str());
  ASSERT_EQ(g_exitReply.load(), kSuccess);
  const auto addFrame = symbol<int32_t (*)(const uint8_t*, int32_t, int32_t, int32_t, int32_t)>("addVideoFrameBuffer");
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint8_t> frame = packed422Frame(w, h, i % 2 == 1);
    ASSERT_EQ(addFrame(frame.data(), int32_t(frame.size()), w, h, yuy2), kSuccess);
  }
}

// No thread of the recorder works on while the process ends (LeakSanitizer's check at the exit
// of a test program cannot stop a thread that is just ending): a recording still running when the
// process exits is stopped with its file, and its thread and every other one of the recorder end
// before the process does.
TEST(VideoRecordExitTest, ARecordingRunningAtTheExitIsSavedAndItsThreadsEnd) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kThreadsChildVariable, folder.path());
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=VideoRecordExitTest.DISABLED_ExitsWhileRecording"});
  ASSERT_TRUE(process.waitForStarted(10000));
  ASSERT_TRUE(process.waitForFinished(120000));
  const QString output = QString::fromUtf8(process.readAllStandardOutput());
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("EXIT recorder threads ended")) << output.toStdString();
  const auto video = probeVideo(folder.filePath("running.avi").toStdString());
  ASSERT_TRUE(video.has_value()) << "the recording was not saved";
  EXPECT_EQ(video->frames, 3);
}

}  // namespace
