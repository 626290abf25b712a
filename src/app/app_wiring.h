#pragma once

// Ties the shell's pages to the features that fill them: the home screen's start-up camera
// selection, tab content and grid, and the start-up page's state holders.

namespace kv {

// Installs the default hooks of SimulationProviderInitializer and HomeScreen, and the views that
// the content area and the layout place (the main preview, the camera information panel).
void installApplicationHooks();

// SIGTERM and SIGINT close the application as its close button does: the clean-up runs once
// (a running recording is saved first), then the process exits with code 0.
void installTerminationSignalHandlers();

// With KOVIRA_EXIT_AFTER_FIRST_FRAME=1 the process prints "KOVIRA_FIRST_FRAME <ms>" (milliseconds
// since the process started) on standard output after the home screen's first frame and exits
// with code 0. Used to measure start-up.
bool exitAfterFirstFrameRequested();
void reportFirstFrameAndExit();

// With KOVIRA_HOLD_AFTER_FIRST_FRAME=1 the process prints "KOVIRA_HOLDING" on standard output
// after the home screen's first frame and then holds the window's thread for good in a wait that
// no signal handler interrupts, as a read of a hung mount does. Used to check that a termination
// signal still ends the process.
bool holdAfterFirstFrameRequested();
void holdWindowThread();

}  // namespace kv
