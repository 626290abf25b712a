// Frame calls against the simulated SDK library, which counts every buffer and descriptor.
#include "kovirasdk/camera_frame_calls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/channel/method_channel.h"
#include "core/platform/channel/plugin_library.h"
#include "kovirasdk/kovira_sdk_log.h"
#include "kvsim_control.h"
#include "support/event_loop.h"

namespace {

using kv::json;
using kv::KoviraSDKService;
using kv::KyCameraHandle;

constexpr const char* kLibrary = "libkovirasdk_plugin.so";

// Control functions of the simulated library, looked up by name at run time. They steer the same
// library that serves the SDK calls, so faults set here show up in the frames read through the
// code under test.
struct Sim {
  int (*reset)(const char*) = nullptr;
  void (*setUnpaced)(int) = nullptr;
  // Faults are addressed by device path, not by camera handle, so they can be set without knowing
  // which handle the camera got.
  int (*setFrameFault)(const char*, int, int, int) = nullptr;
  int (*outstandingBuffers)() = nullptr;
  int (*outstandingFds)() = nullptr;
  int (*badReleases)() = nullptr;
  void (*clearFaults)() = nullptr;

  // Each lookup takes its signature from the field it fills, so a changed signature needs editing
  // in one place. The result is true only if all seven functions were found.
  bool load() {
    reset = kv::PluginLibrary::resolveAs<decltype(reset)>(kLibrary, "kvsim_reset");
    setUnpaced = kv::PluginLibrary::resolveAs<decltype(setUnpaced)>(kLibrary, "kvsim_set_unpaced");
    setFrameFault = kv::PluginLibrary::resolveAs<decltype(setFrameFault)>(kLibrary, "kvsim_set_frame_fault");
    outstandingBuffers =
        kv::PluginLibrary::resolveAs<decltype(outstandingBuffers)>(kLibrary, "kvsim_outstanding_buffers");
    outstandingFds = kv::PluginLibrary::resolveAs<decltype(outstandingFds)>(kLibrary, "kvsim_outstanding_fds");
    badReleases = kv::PluginLibrary::resolveAs<decltype(badReleases)>(kLibrary, "kvsim_bad_releases");
    clearFaults = kv::PluginLibrary::resolveAs<decltype(clearFaults)>(kLibrary, "kvsim_clear_faults");
    return reset && setUnpaced && setFrameFault && outstandingBuffers && outstandingFds && badReleases && clearFaults;
  }
};

// Tests refer to this set by position. Camera 0 is the USB one with format code 1 at index 0 and
// code 4 at index 1; camera 1 is the MIPI one with a single format. Reordering the entries changes
// what stream() opens.
const char* kCameraSet = R"({"cameras": [
  {"name": "Kovira USB", "path": "/dev/video0", "interface": "USB", "maker": true,
   "formats": [{"format": 1, "width": 640, "height": 480, "framerate": 30},
               {"format": 4, "width": 640, "height": 480, "framerate": 30}]},
  {"name": "Kovira MIPI", "path": "/dev/video2", "interface": "MIPI_CSI2", "maker": true,
   "formats": [{"format": 1, "width": 640, "height": 480, "framerate": 30}]}
]})";

class CameraFrameCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kv::ChannelRegistry::instance().removeHandler("kovirasdk");  // the real library serves the channel
    ASSERT_TRUE(sim.load()) << "the simulated SDK library is missing";
    ASSERT_EQ(sim.reset(kCameraSet), 0);
    sim.setUnpaced(1);
  }
  void TearDown() override {
    // Undoes the process-wide settings a test may have changed. The log observers capture local
    // variables of the test body by reference, so one must not stay registered for the next test.
    kv::setFrameLibraryFileNameForTesting(kLibrary);
    kv::setKovirasdkLogObserverForTesting(nullptr);
    sim.clearFaults();
    sim.reset(kCameraSet);  // closes the cameras
  }

  // Initialises, opens and streams the camera at `index` with its format `formatIndex`.
  KyCameraHandle stream(int index, int formatIndex, int format) {
    // The order matters: the handle comes from initialisation, and the camera is opened and given
    // its format before streaming starts. The checks are EXPECT because GoogleTest's ASSERT macros
    // need a function returning void.
    auto handle = kvtest::run(KoviraSDKService::initializeCameraDevice(index));
    EXPECT_TRUE(handle.isSuccess() && handle.data()->isValid());
    EXPECT_TRUE(kvtest::run(KoviraSDKService::openCamera(*handle.data())).isSuccess());
    EXPECT_TRUE(kvtest::run(KoviraSDKService::setFormat(*handle.data(), formatIndex)).isSuccess());
    EXPECT_TRUE(kvtest::run(KoviraSDKService::startStreaming(*handle.data(), format, 640, 480)).isSuccess());
    return *handle.data();
  }
  // The frame calls take the handle as an int, while handleId is a wider type, so the value has to
  // fit.
  static int id(KyCameraHandle handle) { return static_cast<int>(handle.handleId); }

  Sim sim;
};

// Covers the three ways a buffer can end: freed by hand, freed twice, and left to its owner's
// destructor.
TEST_F(CameraFrameCallsTest, AFrameIsReadInPlaceAndFreedOnce) {
  const KyCameraHandle handle = stream(0, 0, 1);
  {
    auto frame = kv::getCameraImageBuffer(id(handle), 1, 640, 480);
    ASSERT_TRUE(frame.has_value());
    ASSERT_FALSE(frame->isNull());
    // Format code 1 uses two bytes per pixel, so the frame holds 640 * 480 * 2 = 614400 bytes.
    EXPECT_EQ(frame->dataSize(), 640 * 480 * 2);
    EXPECT_EQ(sim.outstandingBuffers(), 1);
    frame->free();
    // The buffer goes back to the library at the call to free(), not later when the object is
    // destroyed.
    EXPECT_EQ(sim.outstandingBuffers(), 0);
    frame->free();  // a second free does nothing
    // This second buffer is not freed by hand, so that its release depends on ownership alone.
    auto moved = kv::getCameraImageBuffer(id(handle), 1, 640, 480);
    auto holder = std::move(*moved);  // the moved-from buffer no longer owns the bytes
    EXPECT_TRUE(moved->isNull());
  }  // an unfreed buffer is freed when its holder goes
  EXPECT_EQ(sim.outstandingBuffers(), 0);
  // Zero here means that neither the repeated free nor the destruction of the moved-from object
  // gave a buffer back a second time.
  EXPECT_EQ(sim.badReleases(), 0);
}

TEST_F(CameraFrameCallsTest, MjpgFramesCarryJpegBytes) {
  // Format index 1 of the USB camera is the entry with code 4; both numbers have to match the
  // camera set.
  const KyCameraHandle handle = stream(0, 1, 4);
  auto frame = kv::getCameraImageBuffer(id(handle), 4, 640, 480);
  ASSERT_TRUE(frame.has_value() && !frame->isNull());
  ASSERT_GT(frame->dataSize(), 4);
  // Every JPEG stream starts with the marker bytes FF D8.
  EXPECT_EQ(frame->pointer()[0], 0xFF);
  EXPECT_EQ(frame->pointer()[1], 0xD8);
  // The reported size is the length of the compressed data. It stays below four bytes per pixel,
  // 640 * 480 * 4 = 1228800.
  EXPECT_LT(frame->dataSize(), 640 * 480 * 4);
}

// Separates two outcomes that both lack pixels. A negative code gives a buffer with a null
// pointer, while a size of zero gives no buffer at all.
TEST_F(CameraFrameCallsTest, ErrorCodesNoFrameAndTimeOut) {
  const KyCameraHandle handle = stream(0, 0, 1);
  struct Case {
    int kind, value;
    std::optional<int> expected;  // the buffer's error code, or nothing for no frame
  };
  for (const Case& c :
       {Case{KVSIM_FRAME_CODE, -3, -3}, Case{KVSIM_FRAME_CODE, -1, -1},  // unplugged, time-out
        Case{KVSIM_FRAME_CODE, 0, std::nullopt}, Case{KVSIM_FRAME_ZERO_WITH_POINTER, 0, std::nullopt}}) {
    // The fault is armed anew for every case, directly before the one frame call it is meant for.
    ASSERT_EQ(sim.setFrameFault("/dev/video0", c.kind, c.value, 1), 0);
    auto frame = kv::getCameraImageBuffer(id(handle), 1, 640, 480);
    if (c.expected) {
      ASSERT_TRUE(frame.has_value());
      EXPECT_TRUE(frame->isNull());
      // For a null buffer dataSize() carries the error code. Callers must therefore check isNull()
      // before treating the number as a length.
      EXPECT_EQ(frame->dataSize(), *c.expected);
      frame->free();  // nothing to give back
    } else {
      EXPECT_FALSE(frame.has_value()) << "kind " << c.kind;
    }
  }
  EXPECT_EQ(sim.outstandingBuffers(), 0);
  EXPECT_EQ(sim.badReleases(), 0);  // the zero-size pointer was not freed
}

TEST_F(CameraFrameCallsTest, ACallOnAStoppedStreamReportsTheDeviceGone) {
  const KyCameraHandle handle = stream(0, 0, 1);
  // Stopping the stream keeps the handle, so the next call still reaches the library. It answers
  // with -3, the code used above for an unplugged camera, and not with an empty optional.
  ASSERT_TRUE(kvtest::run(KoviraSDKService::stopStreaming(handle)).isSuccess());
  auto frame = kv::getCameraImageBuffer(id(handle), 1, 640, 480);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->dataSize(), -3);
}

// A byte count beyond what the frame's format can hold is never read: the buffer goes back to
// the library and the caller sees "buffer corrupted".
TEST_F(CameraFrameCallsTest, AnOversizedByteCountIsAFailure) {
  const KyCameraHandle handle = stream(0, 0, 1);
  std::vector<std::string> logged;
  std::mutex mutex;
  // The observer may be called from whichever thread logs, hence the lock. It writes into locals
  // of this test, and TearDown unregisters it.
  kv::setKovirasdkLogObserverForTesting([&](const kv::KovirasdkLogEntry& e) {
    std::lock_guard lock(mutex);
    logged.push_back(e.message);
  });
  ASSERT_EQ(sim.setFrameFault("/dev/video0", KVSIM_FRAME_OVERSIZE, 4096, 1), 0);
  auto frame = kv::getCameraImageBuffer(id(handle), 1, 640, 480);
  ASSERT_TRUE(frame.has_value());
  EXPECT_TRUE(frame->isNull());
  // The mismatch is reported through the same channel as library errors: a null pointer with the
  // code in dataSize().
  EXPECT_EQ(frame->dataSize(), kv::kFrameSizeMismatchCode);
  // The caller has freed nothing at this point, so the call itself must have given the rejected
  // buffer back.
  EXPECT_EQ(sim.outstandingBuffers(), 0);
  EXPECT_EQ(sim.badReleases(), 0);
  EXPECT_EQ(logged, std::vector<std::string>{"Frame larger than its format allows"});
}

// A descriptor is owned by the caller until releaseDMABuffer() is called with the handle and the
// descriptor. The counters follow that from one outstanding descriptor back to none.
TEST_F(CameraFrameCallsTest, DmaDescriptorsAreHandedOutAndReleased) {
  // Camera 1 is the MIPI camera. The USB camera gives no descriptor, as the next test shows.
  const KyCameraHandle handle = stream(1, 0, 1);
  kv::CameraImageDMAResult dma = kv::getCameraImageDMABuffer(id(handle));
  ASSERT_TRUE(dma.fd.has_value());
  EXPECT_EQ(dma.status, 0);
  EXPECT_GE(*dma.fd, 0);
  EXPECT_EQ(lseek(*dma.fd, 0, SEEK_END), 640 * 480 * 2);  // a real descriptor with the frame
  EXPECT_EQ(sim.outstandingFds(), 1);
  EXPECT_EQ(kv::releaseDMABuffer(id(handle), *dma.fd), 0);
  EXPECT_EQ(sim.outstandingFds(), 0);

  ASSERT_EQ(sim.setFrameFault("/dev/video2", KVSIM_FRAME_CODE, -1, 1), 0);  // time-out: no descriptor
  // Both fields are compared: the library's status is passed on even though there is no descriptor
  // to go with it.
  EXPECT_EQ(kv::getCameraImageDMABuffer(id(handle)), (kv::CameraImageDMAResult{std::nullopt, -1}));
  ASSERT_EQ(sim.setFrameFault("/dev/video2", KVSIM_FRAME_DMA_CALL_STATUS, 5, 1), 0);  // the call itself failed
  EXPECT_FALSE(kv::getCameraImageDMABuffer(id(handle)).fd.has_value());
  // Neither of the two failed calls left a descriptor open.
  EXPECT_EQ(sim.outstandingFds(), 0);
  EXPECT_EQ(sim.badReleases(), 0);
}

TEST_F(CameraFrameCallsTest, UsbCamerasGiveNoDmaDescriptor) {
  const KyCameraHandle handle = stream(0, 0, 1);
  EXPECT_FALSE(kv::getCameraImageDMABuffer(id(handle)).fd.has_value());
}

// Frame calls and releases treat a missing library differently. Reading raises, whereas a release
// reports -1 and writes a log entry, so clean-up code does not have to handle an exception.
TEST_F(CameraFrameCallsTest, AMissingLibraryRaisesForFramesAndFailsReleases) {
  std::vector<kv::KovirasdkLogEntry> logged;
  std::mutex mutex;
  kv::setKovirasdkLogObserverForTesting([&](const kv::KovirasdkLogEntry& e) {
    std::lock_guard lock(mutex);
    logged.push_back(e);
  });
  kv::setFrameLibraryFileNameForTesting("libkovirasdk_missing.so");
  // No camera is opened under these handle numbers. That does not matter, because binding the
  // library fails first.
  EXPECT_THROW(kv::getCameraImageBuffer(1, 1, 640, 480), kv::Exception);
  EXPECT_THROW(kv::getCameraImageDMABuffer(1), kv::Exception);
  EXPECT_EQ(kv::releaseDMABuffer(3, 9), -1);
  // A single entry means that the two raising calls above logged nothing themselves. ASSERT
  // protects the indexing that follows.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, kv::LogLevel::error);
  EXPECT_EQ(logged[0].message, "Failed to release DMA buffer");
  EXPECT_TRUE(logged[0].error.has_value());
  // Compared as text, so the key order counts too: handleId comes before dmaFd.
  EXPECT_EQ(logged[0].data.dump(), R"({"handleId":3,"dmaFd":9})");
}

TEST_F(CameraFrameCallsTest, WorkersOnTheirOwnThreadsEachBindTheLibrary) {
  const KyCameraHandle handle = stream(0, 0, 1);
  int frames = 0;
  // The counter needs no lock, since only the worker writes it and join() completes before it is
  // read. Each frame is released at the end of its loop pass, so no buffer is outstanding
  // afterwards.
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) {
      auto frame = kv::getCameraImageBuffer(id(handle), 1, 640, 480);
      if (frame && !frame->isNull()) ++frames;
    }
  });
  worker.join();
  EXPECT_EQ(frames, 5);
  EXPECT_EQ(sim.outstandingBuffers(), 0);
}

// Pure arithmetic, so it needs neither the simulated library nor a camera. These are the limits
// against which a reported byte count can be judged.
TEST(FrameSizeTest, LargestByteCountPerFormat) {
  EXPECT_EQ(kv::maxFrameByteCount(1, 1920, 1080), 1920 * 1080 * 2);  // YUY2
  EXPECT_EQ(kv::maxFrameByteCount(2, 640, 480), 640 * 480 * 2);      // UYVY
  // One full-size brightness plane plus colour data of half that size: 307200 + 153600 = 460800
  // bytes.
  EXPECT_EQ(kv::maxFrameByteCount(3, 640, 480), 640 * 480 * 3 / 2);  // NV12
  // Colour is stored for 2 x 2 pixel blocks, and odd sides round up. A 3 x 3 frame has 9
  // brightness bytes and 2 x 2 colour pairs of 2 bytes, so 9 + 8 = 17. Rounding down would reject
  // a valid frame.
  EXPECT_EQ(kv::maxFrameByteCount(3, 3, 3), 9 + 2 * 4);              // NV12 with odd sides
  EXPECT_EQ(kv::maxFrameByteCount(5, 10, 10), 400);                  // BGRA
  EXPECT_EQ(kv::maxFrameByteCount(9, 10, 10), 300);                  // RGB
  // Compressed frames have no exact size, so only a lower bound for the limit is checked.
  EXPECT_GE(kv::maxFrameByteCount(4, 640, 480), 640 * 480 * 4);      // MJPG: generous
  EXPECT_EQ(kv::maxFrameByteCount(0, 640, 480), std::nullopt);       // unknown format
  // A side of zero gives no limit, just like an unknown format, and not a limit of 0 bytes.
  EXPECT_EQ(kv::maxFrameByteCount(1, 0, 480), std::nullopt);
}

}  // namespace
