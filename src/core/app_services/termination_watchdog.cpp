#include "core/app_services/termination_watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/utils/app_log.h"

namespace kv {

namespace {

constexpr const char* kTag = "TerminationWatchdog";

// The byte of arm and disarm; signals reported by a handler write their number.
constexpr unsigned char kSettingsChanged = 0;
// The byte of startCount: no signal has this number.
constexpr unsigned char kExitAsked = 255;

// Written by signalReceived, arm and disarm, read by the watchdog's thread.
int g_wakeup[2] = {-1, -1};
// The signals that no thread takes, read by the watchdog's thread while armed.
int g_signalFd = -1;
std::atomic<bool> g_armed{false};
// Moves on at each arm after a disarm and at each disarm: a count ends when it moves.
std::atomic<unsigned> g_generation{0};

struct WatchdogSettings {
  std::mutex mutex;
  int limitMs = 0;
  TerminationWatchdog::SignalSeen seen;
  TerminationWatchdog::ForcedExit exit;
  bool started = false;
  std::string failToMake;
};

std::atomic<bool> g_running{false};

WatchdogSettings& watchdogSettings() {
  static auto* state = new WatchdogSettings();  // never destroyed: the thread outlives static destructors
  return *state;
}

sigset_t terminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

void wake(unsigned char byte) {
  if (g_wakeup[1] < 0) return;
  // A full pipe already holds a byte that wakes the watchdog.
  [[maybe_unused]] const ssize_t written = ::write(g_wakeup[1], &byte, 1);
}

using WatchdogClock = std::chrono::steady_clock;

// The next signal (> 0) or kSettingsChanged, or -1 when `deadline` passes first (none: no end).
int nextEvent(const WatchdogClock::time_point* deadline) {
  for (;;) {
    int timeoutMs = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - WatchdogClock::now()).count();
      if (left <= 0) return -1;
      timeoutMs = static_cast<int>(left);
    }
    pollfd ready[2] = {{g_wakeup[0], POLLIN, 0}, {g_armed.load() ? g_signalFd : -1, POLLIN, 0}};
    const int count = ::poll(ready, 2, timeoutMs);
    if (count <= 0) {
      // A poll that fails for want of memory is tried again shortly, within the deadline.
      if (count < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (ready[1].revents & POLLIN) {
      signalfd_siginfo info{};
      if (::read(g_signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        return static_cast<int>(info.ssi_signo);
      }
    }
    if (ready[0].revents & POLLIN) {
      unsigned char byte = 0;
      if (::read(g_wakeup[0], &byte, 1) == 1) return byte;
    }
  }
}

TerminationWatchdog::SignalSeen currentSeen() {
  std::lock_guard lock(watchdogSettings().mutex);
  return watchdogSettings().seen;
}

void watchForSignals() {
  // Read through the signalfd only, never taken by a handler here.
  const sigset_t signals = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A signal read as a count ended, which starts the next one.
  int carried = 0;
  for (;;) {
    const int event = carried > 0 ? carried : nextEvent(nullptr);
    carried = 0;
    if (event <= 0 || !g_armed.load()) continue;
    // A count asked for without a signal passes none on.
    const int signal = event == kExitAsked ? 0 : event;
    const unsigned generation = g_generation.load();
    int limitMs = 0;
    TerminationWatchdog::SignalSeen seen;
    TerminationWatchdog::ForcedExit exit;
    {
      std::lock_guard lock(watchdogSettings().mutex);
      limitMs = watchdogSettings().limitMs;
      seen = watchdogSettings().seen;
      exit = watchdogSettings().exit;
    }
    if (seen && signal > 0) seen(signal);
    const WatchdogClock::time_point deadline = WatchdogClock::now() + std::chrono::milliseconds(limitMs);
    bool expired = false;
    for (;;) {
      const int next = nextEvent(&deadline);
      if (g_generation.load() != generation) {
        carried = next;
        break;
      }
      if (next < 0) {
        expired = true;
        break;
      }
      if (next == kSettingsChanged || next == kExitAsked) continue;
      if (auto later = currentSeen()) later(next);
    }
    if (expired && exit) exit(signal, limitMs);
  }
}

}  // namespace

bool TerminationWatchdog::arm(int limitMs, SignalSeen seen, ForcedExit exit) {
  WatchdogSettings& state = watchdogSettings();
  {
    std::lock_guard lock(state.mutex);
    state.limitMs = limitMs;
    state.seen = std::move(seen);
    state.exit = std::move(exit);
    if (!state.started) {
      if (g_wakeup[0] < 0 && (state.failToMake == "pipe" || pipe2(g_wakeup, O_CLOEXEC | O_NONBLOCK) != 0)) {
        devLogError("Cannot watch for termination signals: no pipe", kTag);
        return false;
      }
      if (g_signalFd < 0) {
        const sigset_t signals = terminationSignals();
        g_signalFd = state.failToMake == "signalfd" ? -1 : signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
        if (g_signalFd < 0) devLogError("Cannot read termination signals: no signalfd", kTag);
      }
      try {
        if (state.failToMake == "thread")
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::thread(watchForSignals).detach();
      } catch (const std::system_error&) {
        devLogError("Cannot watch for termination signals: no thread", kTag);
        return false;
      }
      state.started = true;
      g_running.store(true);
    }
  }
  if (!g_armed.exchange(true)) g_generation.fetch_add(1);
  wake(kSettingsChanged);
  return g_signalFd >= 0;
}

void TerminationWatchdog::disarm() {
  if (g_armed.exchange(false)) g_generation.fetch_add(1);
  wake(kSettingsChanged);
}

void TerminationWatchdog::startCount() {
  if (g_armed.load()) wake(kExitAsked);
}

bool TerminationWatchdog::running() { return g_running.load(); }

void TerminationWatchdog::failToMakeForTesting(std::string part) {
  std::lock_guard lock(watchdogSettings().mutex);
  watchdogSettings().failToMake = std::move(part);
}

void TerminationWatchdog::signalReceived(int signal) {
  if (signal <= 0 || signal >= kExitAsked) return;
  const int savedErrno = errno;
  wake(static_cast<unsigned char>(signal));
  errno = savedErrno;
}

}  // namespace kv
