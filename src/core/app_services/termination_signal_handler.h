#pragma once

// Turns SIGTERM and SIGINT (a session ending, a terminal's Ctrl+C) into calls on the
// user-interface thread, so that the process can run its clean-up before it ends. The signal
// handler only writes the signal's number into a pipe that the event loop watches, and wakes a
// watchdog: when the process still runs a limit after a signal (the user-interface thread is busy
// and never gets to the call, or the clean-up hangs), the watchdog writes the log and ends the
// process with code 128 + the signal's number.

#include <functional>

namespace kv {

class TerminationSignalHandler {
 public:
  // Calls `onSignal` with the signal's number on the thread that installs it, once for every
  // SIGTERM or SIGINT received. Needs a running Qt event loop; installing again replaces the
  // callback and the limit. The limit is the clean-up's own (AppCleanupService::kExitLimitMs)
  // unless given.
  static void install(std::function<void(int signal)> onSignal);
  static void install(std::function<void(int signal)> onSignal, int exitLimitMs);
  // Back to the default handling of both signals; a running watchdog count stops.
  static void uninstall();
};

}  // namespace kv
