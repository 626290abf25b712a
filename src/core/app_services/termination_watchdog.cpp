#include "core/app_services/termination_watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

namespace kv {

namespace {

// The byte of disarm; signals write their number.
constexpr unsigned char kDisarmByte = 0;

// Written by signalReceived and disarm, read by the watchdog's thread.
int g_wakeup[2] = {-1, -1};
std::atomic<bool> g_armed{false};

struct WatchdogSettings {
  std::mutex mutex;
  int limitMs = 0;
  TerminationWatchdog::ForcedExit exit;
  bool started = false;
};

WatchdogSettings& watchdogSettings() {
  static auto* state = new WatchdogSettings();  // never destroyed: the thread outlives static destructors
  return *state;
}

using WatchdogClock = std::chrono::steady_clock;

// The next byte written, or -1 when `deadline` passes first (none: no end).
int nextByte(const WatchdogClock::time_point* deadline) {
  for (;;) {
    int timeoutMs = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - WatchdogClock::now()).count();
      if (left <= 0) return -1;
      timeoutMs = static_cast<int>(left);
    }
    pollfd wakeup{g_wakeup[0], POLLIN, 0};
    const int ready = ::poll(&wakeup, 1, timeoutMs);
    if (ready < 0 && errno != EINTR) return -1;
    if (ready <= 0) continue;
    unsigned char byte = 0;
    if (::read(g_wakeup[0], &byte, 1) == 1) return byte;
  }
}

void watchForSignals() {
  // The signals go to the other threads, which report them here.
  sigset_t termination;
  sigemptyset(&termination);
  sigaddset(&termination, SIGTERM);
  sigaddset(&termination, SIGINT);
  pthread_sigmask(SIG_BLOCK, &termination, nullptr);
  for (;;) {
    const int signal = nextByte(nullptr);
    if (signal <= 0 || !g_armed.load()) continue;
    int limitMs = 0;
    TerminationWatchdog::ForcedExit exit;
    {
      std::lock_guard lock(watchdogSettings().mutex);
      limitMs = watchdogSettings().limitMs;
      exit = watchdogSettings().exit;
    }
    // Further signals do not move the deadline; a disarm ends the count.
    const WatchdogClock::time_point deadline = WatchdogClock::now() + std::chrono::milliseconds(limitMs);
    int byte = 0;
    do {
      byte = nextByte(&deadline);
    } while (byte > 0);
    if (byte == kDisarmByte || !g_armed.load()) continue;
    if (exit) exit(signal, limitMs);
  }
}

}  // namespace

void TerminationWatchdog::arm(int limitMs, ForcedExit exit) {
  WatchdogSettings& state = watchdogSettings();
  std::lock_guard lock(state.mutex);
  state.limitMs = limitMs;
  state.exit = std::move(exit);
  if (!state.started) {
    if (pipe2(g_wakeup, O_CLOEXEC | O_NONBLOCK) != 0) return;
    std::thread(watchForSignals).detach();
    state.started = true;
  }
  g_armed.store(true);
}

void TerminationWatchdog::disarm() {
  g_armed.store(false);
  if (g_wakeup[1] < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(g_wakeup[1], &kDisarmByte, 1);
}

void TerminationWatchdog::signalReceived(int signal) {
  if (g_wakeup[1] < 0 || signal <= 0) return;
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a byte that wakes the watchdog.
  [[maybe_unused]] const ssize_t written = ::write(g_wakeup[1], &number, 1);
  errno = savedErrno;
}

}  // namespace kv
