#pragma once

// Turns SIGTERM and SIGINT (a session ending, a terminal's Ctrl+C) into calls on the
// user-interface thread, so that the process can run its clean-up before it ends. Both signals are
// blocked in every thread but the watchdog's, which receives them whatever the others are doing,
// passes each to the user-interface thread through a pipe that its event loop watches, and counts:
// when the process still runs a limit after a signal (the user-interface thread is busy and never
// gets to the call, or the clean-up or the exit after it hangs), the watchdog writes the log and
// ends the process with code 128 + the signal's number. When the watchdog cannot read them (no
// pipe, signalfd or thread could be made), the installing thread takes them with a handler.

#include <functional>

namespace kv {

class TerminationSignalHandler {
 public:
  // Blocks both signals in the calling thread, and so in every thread it starts from now on: the
  // first thing main does, before anything starts a thread. Until install, the watchdog's thread
  // ends the process with 128 + the signal's number as soon as one comes. A process forked from
  // then on gets them unblocked again, with their default handling.
  static void blockInThreadsFromHere();
  // Calls `onSignal` with the signal's number on the thread that installs it, once for every
  // SIGTERM or SIGINT received; blocks both in that thread. Needs a running Qt event loop;
  // installing again replaces the callback and the limit. The limit, after which the process has
  // ended, is the clean-up's own (AppCleanupService::kExitLimitMs) unless given; its last part
  // (AppCleanupService::kForcedExitMs, at most half of it) goes to the forced exit.
  static void install(std::function<void(int signal)> onSignal);
  static void install(std::function<void(int signal)> onSignal, int exitLimitMs);
  // Back to the default handling of both signals, unblocked again in the installing thread when
  // install blocked them; a running watchdog count stops.
  static void uninstall();
  // Bounds an exit that no signal asked for (the window's close) the way a signal's is: when the
  // process still runs the limit after the call, the watchdog writes the log and ends it with code
  // 0. Nothing before install, nor while a signal's count runs.
  static void boundExit();
};

}  // namespace kv
