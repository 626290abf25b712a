#pragma once

// Threads of a stand-in library that end on their own (a late reply, a firmware upgrade). The
// library joins them when the process ends, before the leak check of a sanitizer build stops every
// thread, which breaks on one that ends meanwhile: their waits through sleepUnlessExiting end then,
// and a thread still working after a few seconds is left running.

#include <functional>

namespace kvnative {

// Runs `work` on a thread of its own; nothing once the process ends.
void startEndingThread(std::function<void()> work);

// Sleeps `ms`, or less when the process ends meanwhile: false then.
bool sleepUnlessExiting(int ms);

// What the process's end does, for tests: ends the waits, joins the threads (within `ms`) and starts
// no more. True when every one has ended.
bool endThreadsForExit(int ms);

}  // namespace kvnative
