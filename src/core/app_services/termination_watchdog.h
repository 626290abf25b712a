#pragma once

// The thread that receives SIGTERM and SIGINT, and the last resort after them. Every other thread
// blocks both signals, so the kernel hands them to this one (through a signalfd) whatever the
// others are doing, even a user-interface thread held in a read that signals do not interrupt (a
// hung mount); a thread started before the signals were blocked reports them here from its
// handler. Each signal is passed on and starts a count: when the process still runs a limit after
// the first one (the user-interface thread never gets to the clean-up, or the clean-up or the exit
// after it hangs), the watchdog ends the process.

#include <functional>
#include <string>

namespace kv {

class TerminationWatchdog {
 public:
  // On the watchdog's thread, for each signal received while armed.
  using SignalSeen = std::function<void(int signal)>;
  // On the watchdog's thread once the limit has passed; it should end the process.
  using ForcedExit = std::function<void(int signal, int limitMs)>;

  // Starts the watchdog's thread on the first call (again after one that could not); a later one
  // replaces the limit and the calls. Until disarm, each signal is passed to `seen` and starts the
  // count unless one is running (later signals do not move its end). False when the watchdog does
  // not read the signals itself (no pipe, thread or signalfd): blocked signals then reach nobody,
  // and the caller must let a thread take them with a handler.
  static bool arm(int limitMs, SignalSeen seen, ForcedExit exit);
  // Stops a running count. Until armed again the watchdog reads no signal: a thread that does not
  // block them gets their default handling.
  static void disarm();
  // A termination signal reached a thread that does not block it. Safe in a signal handler.
  static void signalReceived(int signal);
  // Starts the count for an exit that no signal asked for (the window's close): when it ends, `exit`
  // is called with signal 0. Nothing while disarmed or while a count runs. Any thread.
  static void startCount();
  // True while the watchdog's thread runs and takes what signalReceived and startCount send.
  static bool running();

  // Test hook: what the watchdog cannot make from now on ("pipe", "signalfd" or "thread"; empty:
  // everything can be made again).
  static void failToMakeForTesting(std::string part);
};

}  // namespace kv
