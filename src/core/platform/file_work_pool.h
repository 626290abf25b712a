#pragma once

class QThreadPool;

namespace kv {

// The threads that wait on the file system (listings, picked files, logos, archives, copies, probes).
// A pool of their own: Qt paints large areas with the global pool's threads, so file work that a
// slow or stalled file system holds there would freeze the window, most on a machine of two cores.
QThreadPool* fileWorkPool();

}  // namespace kv
