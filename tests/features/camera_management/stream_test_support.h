/*
 * Runs real stream workers without a camera. A test scripts FakeNatives, WorkerHarness starts a
 * worker thread on them with real ports, and the worker's messages are collected while the test
 * runs the event loop. Scripts, permits and waits share one mutex and condition variable, while
 * switches and counters are mostly atomics that a test may use while the worker runs. A worker can
 * be waiting inside a native call, so the natives have to be shut down before its thread is
 * joined.
 */
#pragma once

// Test doubles of the streaming tests: scripted native calls for stream workers, a harness that
// runs one worker against the real ports, and a log capture that worker threads may write to.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/text_forms.h"
#include "core/utils/app_logger.h"
#include "core/utils/log_file_writer.h"
#include "core/utils/log_timers.h"
#include "features/camera_management/data/services/camera_stream_isolate.h"
#include "support/event_loop.h"
#include "support/process_state.h"

namespace kvtest {

using kv::json;

// Frame buffers handed out by FakeNatives and not yet freed.
inline std::atomic<int> fakeOutstandingBuffers{0};

// Matches the new[] in getCameraImageBuffer(), which raises the counter once per frame. The
// counter is back at its earlier value once each of those buffers has been freed.
inline void freeFakeBuffer(uint8_t* buffer) {
  delete[] buffer;
  fakeOutstandingBuffers.fetch_sub(1);
}

// Log entries of every thread, kept under a lock.
class ThreadLogCapture {
 public:
  struct Entry {
    kv::LogLevel level;
    std::string tag;
    std::string message;
  };

  ThreadLogCapture() {
    kv::AppLogger::Options options;
    // The sink holds its own reference to the state and does not capture this, so the entries stay
    // valid for as long as the logger can write to them.
    auto state = state_;
    options.console = [state](kv::LogLevel level, std::string_view tag, std::string_view message) {
      std::lock_guard lock(state->mutex);
      // The views may end with the call, so tag and message are copied into strings.
      state->entries.push_back({level, std::string(tag), std::string(message)});
    };
    options.status = [](const std::string&) {};
    logger_ = std::make_unique<kv::AppLogger>(std::move(options));
    kv::AppLogger::setInstance(logger_.get());
  }
  // Takes the logger out of global use before logger_ is destroyed. It sets null whatever is
  // installed, so two captures must not overlap.
  ~ThreadLogCapture() { kv::AppLogger::setInstance(nullptr); }
  ThreadLogCapture(const ThreadLogCapture&) = delete;
  ThreadLogCapture& operator=(const ThreadLogCapture&) = delete;

  // Returns a copy, so the searches below go through it without the lock and a worker can log
  // meanwhile.
  std::vector<Entry> entries() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries;
  }
  std::vector<std::string> messages(const std::string& tag) const {
    std::vector<std::string> out;
    for (const auto& e : entries()) {
      if (e.tag == tag) out.push_back(e.message);
    }
    return out;
  }
  // Counts only entries whose whole text is equal, while contains() also accepts a part of a
  // message.
  int count(const std::string& message) const {
    int n = 0;
    for (const auto& e : entries()) n += e.message == message ? 1 : 0;
    return n;
  }
  bool contains(const std::string& text) const {
    for (const auto& e : entries()) {
      if (e.message.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // If the same message was logged at several levels, the level of the first one is returned.
  std::optional<kv::LogLevel> levelOf(const std::string& message) const {
    for (const auto& e : entries()) {
      if (e.message == message) return e.level;
    }
    return std::nullopt;
  }
  void clear() {
    std::lock_guard lock(state_->mutex);
    state_->entries.clear();
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::vector<Entry> entries;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::unique_ptr<kv::AppLogger> logger_;
};

// Native calls of a worker, scripted by the test. Thread-safe.
class FakeNatives : public kv::StreamWorkerNatives {
 public:
  // One answer of a frame call.
  struct Step {
    // frame gives a filled buffer, none gives nothing, code gives a null buffer with value in the
    // size position, and raise throws. Only code uses value.
    enum class Kind { frame, none, code, raise, block };
    Kind kind = Kind::frame;
    int value = 0;
    static Step frame() { return {Kind::frame, 0}; }
    static Step none() { return {Kind::none, 0}; }
    static Step code(int code) { return {Kind::code, code}; }
    static Step raise() { return {Kind::raise, 0}; }
    // Waits until unblock() (or shutdown()), then gives no frame.
    static Step block() { return {Kind::block, 0}; }
  };
  // One answer of the DMA frame call.
  struct DmaStep {
    // Status and descriptor are independent, so a step can pair an error status with a descriptor
    // that still has to be released.
    int status = 0;
    bool withFd = true;
  };

  ~FakeNatives() override { shutdown(); }

  // ---- script (any thread) ----
  void script(std::vector<Step> steps) {
    std::lock_guard lock(mutex_);
    // Steps are added to those still waiting. Scripting one frame and later one none gives frame,
    // none and then the fallback, which is a frame unless changed.
    for (auto& s : steps) steps_.push_back(s);
    changed_.notify_all();
  }
  // The answer once the script is used up.
  void setFallback(Step step) {
    std::lock_guard lock(mutex_);
    fallback_ = step;
    changed_.notify_all();
  }
  void scriptDma(std::vector<DmaStep> steps) {
    std::lock_guard lock(mutex_);
    // No waiter needs waking, because a DMA call without a scripted step succeeds with a
    // descriptor instead of waiting.
    for (auto& s : steps) dmaSteps_.push_back(s);
  }
  // Frame calls (regular and DMA, not the DMA test) then wait for a permit each.
  void gate() {
    std::lock_guard lock(mutex_);
    gated_ = true;
  }
  void permit(int frames = 1) {
    std::lock_guard lock(mutex_);
    // Permits add up and are kept until used: permit(2) followed by permit() lets three gated
    // calls through.
    permits_ += frames;
    changed_.notify_all();
  }
  void unblock() {
    std::lock_guard lock(mutex_);
    // A counter instead of a flag, so that one call releases each frame call blocked at this
    // moment but none that blocks later. Wait for blocked to become true before calling this.
    ++unblocks_;
    changed_.notify_all();
  }
  // Every wait ends; every later call gives no frame at once.
  void shutdown() {
    std::lock_guard lock(mutex_);
    // There is no way back from this, so natives that were shut down cannot serve another worker.
    shutdown_ = true;
    changed_.notify_all();
  }

  // The worker's thread keeps a kvtest::SlowThreadEnd that sets this at its end.
  std::atomic<bool>* slowThreadEnd = nullptr;
  std::atomic<bool> software{false};
  std::atomic<bool> elinux{false};
  std::atomic<bool> raspberryPi{false};
  std::atomic<bool> uploadThrows{false};
  std::atomic<bool> convertFails{false};
  std::atomic<int> recordStatus{0};
  std::atomic<int> captureStatus{0};
  std::atomic<bool> captureThrows{false};
  // The interval between two readings of the clock.
  std::atomic<int> clockStepMicros{10000};
  // Not atomic, so it has to be set before the worker makes frame calls.
  int frameBytes = 64;

  // ---- observations ----
  std::atomic<int> frameCalls{0};
  std::atomic<int> dmaCalls{0};
  std::atomic<int> uploads{0};
  std::atomic<int> dmaUploads{0};
  std::atomic<int> recordedFrames{0};
  std::atomic<int> captures{0};
  std::atomic<int> conversions{0};
  std::atomic<int> raspberryChecks{0};
  std::atomic<int> lastUploadCameraId{0};
  std::atomic<int> lastHandleId{0};
  // Counts releases of a descriptor that is not open at the time, whether released before or never
  // handed out.
  std::atomic<int> doubleReleases{0};
  std::atomic<bool> blocked{false};
  // Gated frame calls that ended without a permit (the worker then handles its messages).
  std::atomic<int> idleReturns{0};

  int outstandingFds() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(openFds_.size());
  }
  int releasedFds() const {
    std::lock_guard lock(mutex_);
    return released_;
  }
  // The bytes a test should find in a frame, made of the same fill value as in
  // getCameraImageBuffer().
  std::vector<uint8_t> frameContent() const { return std::vector<uint8_t>(frameBytes, 0x5A); }

  // ---- natives ----
  std::optional<kv::CameraImageBuffer> getCameraImageBuffer(int handleId, int format, int width, int height) override {
    lastHandleId = handleId;
    // Counted before the wait for a permit, so calls that end without a frame are included.
    frameCalls.fetch_add(1);
    if (slowThreadEnd) {
      // Built on the worker's first frame call and destroyed when that thread exits, which places
      // its effect at the very end of the thread.
      thread_local kvtest::SlowThreadEnd slowEnd;
      slowEnd.ended = slowThreadEnd;
    }
    // The permit comes before the step, so a call that gives up leaves the script untouched and no
    // scripted answer is lost.
    if (!waitForPermit()) return idle();
    Step step = nextStep();
    switch (step.kind) {
      case Step::Kind::frame: {
        auto* bytes = new uint8_t[static_cast<size_t>(frameBytes)];
        std::fill(bytes, bytes + frameBytes, uint8_t{0x5A});
        fakeOutstandingBuffers.fetch_add(1);
        return kv::CameraImageBuffer(bytes, frameBytes, &freeFakeBuffer);
      }
      case Step::Kind::code:
        // Keeps a worker that gets the same code again and again from spinning at full speed.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        return kv::CameraImageBuffer(nullptr, step.value, &freeFakeBuffer);
      case Step::Kind::raise:
        throw kv::Exception("frame call failed");
      case Step::Kind::block: {
        std::unique_lock lock(mutex_);
        // Read under the same lock that sets blocked. A test that sees blocked as true and then
        // calls unblock() therefore always changes the counter after this reading, and the wake-up
        // cannot be missed.
        const int seen = unblocks_;
        blocked = true;
        changed_.wait(lock, [&] { return shutdown_ || unblocks_ != seen; });
        blocked = false;
        return std::nullopt;
      }
      case Step::Kind::none:
        break;
    }
    return idle();
  }

  kv::CameraImageDMAResult getCameraImageDMABuffer(int handleId) override {
    lastHandleId = handleId;
    // fetch_add returns the old count, so only the very first call is the DMA test. It passes the
    // gate but does take the first scripted step, so a script must begin with the answer to the
    // test.
    const bool test = dmaCalls.fetch_add(1) == 0;
    if (!test && !waitForPermit()) return {std::nullopt, -1};
    DmaStep step{0, true};
    {
      std::lock_guard lock(mutex_);
      if (!dmaSteps_.empty()) {
        step = dmaSteps_.front();
        dmaSteps_.pop_front();
      }
    }
    // The failure without a descriptor can repeat in a tight loop, so it is slowed down like the
    // other empty answers.
    if (step.status == -1 && !step.withFd) std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (!step.withFd) return {std::nullopt, step.status};
    std::lock_guard lock(mutex_);
    // Numbers rise from 100 and are not used again, so a second release of one descriptor cannot
    // hit a newer one by chance.
    const int fd = nextFd_++;
    openFds_.insert(fd);
    return {fd, step.status};
  }

  int releaseDMABuffer(int handleId, int fd) override {
    std::lock_guard lock(mutex_);
    // erase() returns how many entries it removed, so 0 means the descriptor was not open. The
    // call then counts a double release and fails with -1.
    if (!openFds_.erase(fd)) {
      doubleReleases.fetch_add(1);
      return -1;
    }
    ++released_;
    return 0;
  }

  void uploadFrameForCamera(int cameraId, const uint8_t*, int, int, int, int) override {
    lastUploadCameraId = cameraId;
    // Counted before the possible throw, so failed uploads are included.
    uploads.fetch_add(1);
    if (uploadThrows) throw kv::Exception("upload failed");
  }
  void uploadFrameDMABufferForCamera(int cameraId, int, int, int, int) override {
    lastUploadCameraId = cameraId;
    dmaUploads.fetch_add(1);
    if (uploadThrows) throw kv::Exception("DMA upload failed");
  }
  int addFrameToRecording(const uint8_t*, int, int, int, int) override {
    recordedFrames.fetch_add(1);
    return recordStatus.load();
  }
  int captureImage(const uint8_t*, int, int, int, int) override {
    captures.fetch_add(1);
    if (captureThrows) throw kv::Exception("capture library missing");
    return captureStatus.load();
  }
  std::optional<std::span<const uint8_t>> convertDmaToRgba(int, int width, int height, int, int) override {
    conversions.fetch_add(1);
    if (convertFails) return std::nullopt;
    // The result is a view into rgba_ and holds only until the next conversion. At four bytes per
    // pixel, 640 by 480 gives 1,228,800 bytes.
    rgba_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0x7F);
    return std::span<const uint8_t>(rgba_);
  }
  bool softwareRenderingEnabled() override { return software; }
  bool isElinuxBuild() override { return elinux; }
  bool isRaspberryPi() override {
    raspberryChecks.fetch_add(1);
    return raspberryPi;
  }
  std::chrono::steady_clock::time_point now() override {
    // Time moves only when it is read: at the default step of 10000 microseconds, 100 readings
    // make one second. clock_ has no lock, so one instance should serve one worker thread.
    clock_ += std::chrono::microseconds(clockStepMicros.load());
    return clock_;
  }

 private:
  std::optional<kv::CameraImageBuffer> idle() {
    // The short pause keeps a worker without frames from using a whole core.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    return std::nullopt;
  }
  bool waitForPermit() {
    std::unique_lock lock(mutex_);
    // Without the gate no permit is used up, and only a shutdown refuses the call.
    if (!gated_) return !shutdown_;
    // The wait is bounded so that a worker without permits regularly returns to its loop and can
    // handle messages such as a stop.
    changed_.wait_for(lock, std::chrono::milliseconds(100), [&] { return shutdown_ || permits_ > 0; });
    if (shutdown_ || permits_ == 0) {
      idleReturns.fetch_add(1);
      return false;
    }
    --permits_;
    return true;
  }
  Step nextStep() {
    std::lock_guard lock(mutex_);
    if (shutdown_) return Step::none();
    if (steps_.empty()) return fallback_;
    Step step = steps_.front();
    steps_.pop_front();
    return step;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Step> steps_;
  Step fallback_ = Step::frame();
  std::deque<DmaStep> dmaSteps_;
  bool gated_ = false;
  int permits_ = 0;
  int unblocks_ = 0;
  bool shutdown_ = false;
  std::set<int> openFds_;
  int nextFd_ = 100;
  int released_ = 0;
  std::vector<uint8_t> rgba_;
  std::chrono::steady_clock::time_point clock_{};
};

inline json startMap(int cameraId = 1000, int handleId = 7, bool isMipi = false, int format = 1, int width = 640,
                     int height = 480) {
  // The frame rate is fixed at 30, while the other fields can be chosen per test.
  return json{{"cameraId", cameraId}, {"handleId", handleId}, {"format", format}, {"width", width},
              {"height", height},     {"framerate", 30},      {"isMipi", isMipi}};
}

// Runs one worker thread against the real ports and keeps what it sends.
class WorkerHarness {
 public:
  explicit WorkerHarness(std::shared_ptr<FakeNatives> natives) : natives_(std::move(natives)) {
    port_ = std::make_unique<kv::ManagerReceivePort>([this](kv::WorkerOutgoing& item) {
      // The worker announces its own port through the same channel as its messages. The
      // announcement is kept for send() and does not appear in messages_.
      if (auto* announced = std::get_if<std::shared_ptr<kv::IsolateSendPort>>(&item)) {
        workerPort_ = *announced;
      } else {
        messages_.push_back(std::move(std::get<kv::IsolateMessage>(item)));
      }
    });
    // The worker shares ownership of the natives, so they stay alive while its thread uses them.
    thread_ = kv::startStreamWorkerThread(port_->sendPort(), natives_);
    // send() uses workerPort_ without a check, so the constructor returns only once the port has
    // arrived or 5 seconds have passed.
    EXPECT_TRUE(kvtest::waitUntil([&] { return workerPort_ != nullptr; }, 5000));
  }
  ~WorkerHarness() { end(); }

  void send(kv::IsolateMessage message) { workerPort_->send(std::move(message)); }
  void send(kv::IsolateMessageType type) { send(kv::IsolateMessage::of(type)); }
  void start(json map) { send(kv::IsolateMessage::start(std::move(map))); }

  // Ends the worker: releases the fakes, closes the ports and joins the thread.
  void end() {
    // A second call finds the thread already joined and does nothing, so a test may call end()
    // itself before the destructor does.
    if (!thread_.joinable()) return;
    // Must come before the join: a worker waiting in a blocked frame call does not notice a closed
    // port, and the join would never return.
    natives_->shutdown();
    port_->close();
    if (workerPort_) workerPort_->close();
    thread_.join();
  }
  // Closes the ports only, as a kill does.
  void closePorts() {
    // The natives are left as they are, so a blocked worker keeps waiting until the test unblocks
    // it or calls end().
    port_->close();
    if (workerPort_) workerPort_->close();
  }
  void join() {
    // Waits without a time limit and without releasing the natives, so the worker must already be
    // on its way out.
    if (thread_.joinable()) thread_.join();
  }
  bool threadEnded() const { return port_->sendPort()->ended(); }

  bool waitFor(const std::function<bool()>& condition, int ms = 5000) { return kvtest::waitUntil(condition, ms); }
  bool waitForCount(kv::IsolateMessageType type, int n, int ms = 5000) {
    // Reaching at least n is enough, since further messages may arrive in the same turn of the
    // event loop.
    return waitFor([&] { return count(type) >= n; }, ms);
  }

  std::vector<kv::IsolateMessage>& messages() { return messages_; }
  int count(kv::IsolateMessageType type) const {
    return static_cast<int>(
        std::count_if(messages_.begin(), messages_.end(), [&](const auto& m) { return m.type == type; }));
  }
  std::vector<kv::IsolateMessageType> types() const {
    std::vector<kv::IsolateMessageType> out;
    for (const auto& m : messages_) out.push_back(m.type);
    return out;
  }
  std::vector<int> errorCodes() const {
    std::vector<int> out;
    for (const auto& m : messages_) {
      // Other message types may carry a code too, so the type is checked as well.
      if (auto code = m.errorCode(); code && m.type == kv::IsolateMessageType::error) out.push_back(*code);
    }
    return out;
  }
  std::vector<kv::FrameDataMessage> frames() const {
    std::vector<kv::FrameDataMessage> out;
    for (const auto& m : messages_) {
      if (const auto* f = m.frame()) out.push_back(*f);
    }
    return out;
  }
  std::vector<kv::SoftwareFrameMessage> softwareFrames() const {
    std::vector<kv::SoftwareFrameMessage> out;
    for (const auto& m : messages_) {
      if (const auto* f = std::get_if<kv::SoftwareFrameMessage>(&m.payload)) out.push_back(*f);
    }
    return out;
  }

 private:
  std::shared_ptr<FakeNatives> natives_;
  std::unique_ptr<kv::ManagerReceivePort> port_;
  std::shared_ptr<kv::IsolateSendPort> workerPort_;
  std::vector<kv::IsolateMessage> messages_;
  std::thread thread_;
};

// Runs the event loop until no worker thread is left.
inline bool waitForWorkerThreads(int ms = 5000) {
  // The count covers the whole process, including workers started outside a harness. The result is
  // false if some are still alive when the time is up.
  return kvtest::waitUntil([] { return kv::liveStreamWorkerThreads() == 0; }, ms);
}

}  // namespace kvtest
