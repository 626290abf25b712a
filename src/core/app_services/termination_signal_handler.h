#pragma once

// Turns SIGTERM and SIGINT (a session ending, a terminal's Ctrl+C) into calls on the
// user-interface thread, so that the process can run its clean-up before it ends. The signal
// handler only writes the signal's number into a pipe that the event loop watches.

#include <functional>

namespace kv {

class TerminationSignalHandler {
 public:
  // Calls `onSignal` with the signal's number on the thread that installs it, once for every
  // SIGTERM or SIGINT received. Needs a running Qt event loop; installing again replaces the
  // callback.
  static void install(std::function<void(int signal)> onSignal);
  // Back to the default handling of both signals.
  static void uninstall();
};

}  // namespace kv
