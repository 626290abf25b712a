#include "core/app_services/termination_signal_handler.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/termination_watchdog.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {

constexpr const char* kTag = "TerminationSignalHandler";
constexpr int kSignals[] = {SIGTERM, SIGINT};

// Written by the watchdog's thread, read by the event loop.
int g_pipe[2] = {-1, -1};
// The signals that were not blocked before blockInThreadsFromHere; a forked child gets them back.
sigset_t g_unblockInChild;

sigset_t handledSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : kSignals) sigaddset(&signals, signal);
  return signals;
}

// In a thread that does not block the signals (one started before they were blocked).
void onSignalReceived(int signal) { TerminationWatchdog::signalReceived(signal); }

// Without a watchdog's thread: straight to the event loop.
void onSignalWithoutWatchdog(int signal) {
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = write(g_pipe[1], &number, 1);
  errno = savedErrno;
}

// In a child forked after the signals were blocked, before it executes its program: the signals
// it receives are its own, with their default handling (a handler here would report them to the
// parent's watchdog).
void restoreSignalsInChild() {
  for (int signal : kSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 &&
        (current.sa_handler == onSignalReceived || current.sa_handler == onSignalWithoutWatchdog)) {
      struct sigaction fallback {};
      fallback.sa_handler = SIG_DFL;
      sigemptyset(&fallback.sa_mask);
      sigaction(signal, &fallback, nullptr);
    }
  }
  pthread_sigmask(SIG_UNBLOCK, &g_unblockInChild, nullptr);
}

void handleWith(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

// A thread started before the signals were blocked reports them to the watchdog.
void reportFromThreadsStartedBefore() { handleWith(onSignalReceived); }

// Blocks the signals in the calling thread; the ones that were not blocked before.
sigset_t blockHere() {
  const sigset_t signals = handledSignals();
  sigset_t previous;
  sigemptyset(&previous);
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  sigset_t newlyBlocked;
  sigemptyset(&newlyBlocked);
  for (int signal : kSignals) {
    if (!sigismember(&previous, signal)) sigaddset(&newlyBlocked, signal);
  }
  return newlyBlocked;
}

const char* signalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "signal";
  }
}

struct Installed {
  std::unique_ptr<QSocketNotifier> notifier;
  std::function<void(int)> onSignal;
  bool active = false;
  // The signals that install blocked in its thread, unblocked again by uninstall.
  sigset_t blockedByInstall;
};

Installed& installed() {
  static auto* state = new Installed();
  return *state;
}

// On the watchdog's thread.
void passToEventLoop(int signal) {
  const unsigned char number = static_cast<unsigned char>(signal);
  // Nothing to do when the pipe is full: signals already wait to be handled.
  [[maybe_unused]] const ssize_t written = write(g_pipe[1], &number, 1);
}

// On the watchdog's thread; signal 0 stands for the window's close.
void endProcessAfterSignal(int signal, int limitMs, int forcedExitMs) {
  const std::string what = signal == 0 ? std::string("the window's close") : std::string(signalName(signal));
  AppCleanupService::instance().forceExit(
      signal == 0 ? 0 : 128 + signal,
      "The clean-up after " + what + " did not end within " + std::to_string(limitMs) + " ms, ending the process", kTag,
      forcedExitMs);
}

}  // namespace

void TerminationSignalHandler::blockInThreadsFromHere() {
  static const bool forkHandlerAdded = [] {
    g_unblockInChild = blockHere();
    // Until install, a signal ends the process at once, as it would have unblocked: start-up may
    // wait (on a display that does not answer) before the window's event loop runs.
    const bool read = TerminationWatchdog::arm(
        AppCleanupService::kExitLimitMs, [](int signal) { std::_Exit(128 + signal); }, [](int, int) {});
    if (read || TerminationWatchdog::running()) {
      reportFromThreadsStartedBefore();
    } else {
      handleWith(SIG_DFL);
    }
    // Blocked signals that nobody reads: this thread takes them again, with a handler.
    if (!read) pthread_sigmask(SIG_UNBLOCK, &g_unblockInChild, nullptr);
    return pthread_atfork(nullptr, nullptr, restoreSignalsInChild) == 0;
  }();
  if (!forkHandlerAdded) devLogWarning("Processes started from here inherit blocked termination signals", kTag);
}

void TerminationSignalHandler::install(std::function<void(int signal)> onSignal) {
  install(std::move(onSignal), AppCleanupService::kExitLimitMs);
}

void TerminationSignalHandler::install(std::function<void(int signal)> onSignal, int exitLimitMs) {
  Installed& state = installed();
  state.onSignal = std::move(onSignal);
  if (!state.active) {
    state.blockedByInstall = blockHere();
    state.active = true;
  }
  const bool piped = g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0;
  if (!piped) devLogError("Cannot watch for termination signals: no pipe", kTag);
  if (piped && !state.notifier) {
    state.notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(state.notifier.get(), &QSocketNotifier::activated, [] {
      unsigned char number = 0;
      while (read(g_pipe[0], &number, 1) == 1) {
        devLogInfo(std::string("Received ") + signalName(number) + ", closing the application", kTag);
        // A copy: the callback may install another.
        auto callback = installed().onSignal;
        if (callback) callback(number);
      }
    });
  }
  reportFromThreadsStartedBefore();

  const int forcedExitMs = std::min(AppCleanupService::kForcedExitMs, exitLimitMs / 2);
  const bool read = TerminationWatchdog::arm(
      exitLimitMs - forcedExitMs, passToEventLoop,
      [forcedExitMs](int signal, int limitMs) { endProcessAfterSignal(signal, limitMs, forcedExitMs); });
  if (read) return;
  // Nobody reads the blocked signals: this thread takes them with a handler, as without a watchdog.
  // A watchdog's thread that runs still gets them from there (and counts), else they go straight
  // to the event loop (or, without its pipe, get their default handling).
  if (!TerminationWatchdog::running()) handleWith(piped ? onSignalWithoutWatchdog : SIG_DFL);
  const sigset_t signals = handledSignals();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  devLogWarning("Termination signals are taken by the window's thread: the watchdog cannot read them", kTag);
}

void TerminationSignalHandler::boundExit() { TerminationWatchdog::startCount(); }

void TerminationSignalHandler::uninstall() {
  for (int signal : kSignals) std::signal(signal, SIG_DFL);
  TerminationWatchdog::disarm();
  Installed& state = installed();
  state.notifier.reset();
  state.onSignal = nullptr;
  // Signals received meanwhile are forgotten.
  unsigned char number = 0;
  while (g_pipe[0] >= 0 && read(g_pipe[0], &number, 1) == 1) {
  }
  if (state.active) {
    pthread_sigmask(SIG_UNBLOCK, &state.blockedByInstall, nullptr);
    state.active = false;
  }
}

}  // namespace kv
