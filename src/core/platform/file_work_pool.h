#pragma once

class QThreadPool;

namespace kv {

// The threads that wait on the file system (listings, picked files, logos, archives, copies, probes).
// A pool of their own: Qt paints large areas with the global pool's threads, so file work that a
// slow or stalled file system holds there would freeze the window, most on a machine of two cores.
// Work reaches it through runFileWork (bounded_file_work.h), which gives every operation a time limit.
QThreadPool* fileWorkPool();

// The most threads the pool takes on beside its own for operations stuck past their time limit.
inline constexpr int kMaxStuckFileWorkThreads = 32;

// An operation went past its time limit and still holds its thread: the pool takes one more
// thread (up to kMaxStuckFileWorkThreads more), so that new work finds one.
void fileWorkStuck();
// A stuck operation ended after all: the pool gives the extra thread back.
void fileWorkNoLongerStuck();
// Operations that went past their time limit and have not ended yet.
int stuckFileWorkCount();

}  // namespace kv
