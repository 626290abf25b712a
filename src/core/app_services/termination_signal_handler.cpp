#include "core/app_services/termination_signal_handler.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <memory>

#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/termination_watchdog.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {

constexpr const char* kTag = "TerminationSignalHandler";
constexpr int kSignals[] = {SIGTERM, SIGINT};

// Written by the signal handler, read by the event loop.
int g_pipe[2] = {-1, -1};

void onSignalReceived(int signal) {
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // Nothing to do when the pipe is full: a signal is already waiting to be handled.
  [[maybe_unused]] const ssize_t written = write(g_pipe[1], &number, 1);
  errno = savedErrno;
  TerminationWatchdog::signalReceived(signal);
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
};

Installed& installed() {
  static auto* state = new Installed();
  return *state;
}

// On the watchdog's thread.
void endProcessAfterSignal(int signal, int limitMs) {
  AppCleanupService::instance().forceExit(128 + signal,
                                          std::string("The clean-up after ") + signalName(signal) +
                                              " did not end within " + std::to_string(limitMs) +
                                              " ms, ending the process",
                                          kTag);
}

}  // namespace

void TerminationSignalHandler::install(std::function<void(int signal)> onSignal) {
  install(std::move(onSignal), AppCleanupService::kExitLimitMs);
}

void TerminationSignalHandler::install(std::function<void(int signal)> onSignal, int exitLimitMs) {
  TerminationWatchdog::arm(exitLimitMs, endProcessAfterSignal);
  Installed& state = installed();
  state.onSignal = std::move(onSignal);
  if (state.notifier) return;
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    devLogError("Cannot watch for termination signals: no pipe", kTag);
    return;
  }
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
  struct sigaction action {};
  action.sa_handler = onSignalReceived;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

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
}

}  // namespace kv
