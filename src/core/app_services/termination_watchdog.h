#pragma once

// The last resort after a termination signal: a thread of its own that ends the process when
// the clean-up the signal started on the user-interface thread has not ended it within a limit,
// because that thread is busy and does not come back to its event loop.

#include <functional>

namespace kv {

class TerminationWatchdog {
 public:
  // Runs on the watchdog's thread once the limit has passed; it should end the process.
  using ForcedExit = std::function<void(int signal, int limitMs)>;

  // Starts the watchdog's thread on the first call; a later one replaces the limit and the exit.
  // Until disarm, each signal reported starts the count, unless one is already running.
  static void arm(int limitMs, ForcedExit exit);
  // Stops a running count and ignores signals until armed again.
  static void disarm();
  // A termination signal came. Safe in a signal handler.
  static void signalReceived(int signal);
};

}  // namespace kv
