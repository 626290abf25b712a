#pragma once

// Threads that end on their own once their work is over (a stream worker whose port was closed, the
// page-in of a window buffer) are joined before the process ends rather than detached: the leak
// check of a sanitizer build stops every thread at exit and breaks on one that ends meanwhile.

#include <thread>

class QThreadPool;

namespace kv {

// Keeps `thread`, whose work ends on its own, until endThreadsBeforeExit joins it (threads that have
// ended are joined at each call). Any thread.
void joinLater(std::thread thread);

// Has endThreadsBeforeExit end the idle threads of `pool`, which would otherwise end by themselves
// when their expiry time falls, whenever that is. For a pool that lives until the process ends.
void endPoolThreadsBeforeExit(QThreadPool* pool);

// Joins the threads given to joinLater, then ends the idle threads of the pools given to
// endPoolThreadsBeforeExit and of Qt's global pool, waiting up to `ms` in all. A thread still
// working then (held by a file system that does not answer) is left running. True when every one
// has ended. Not on a thread given to joinLater.
bool endThreadsBeforeExit(int ms);

}  // namespace kv
