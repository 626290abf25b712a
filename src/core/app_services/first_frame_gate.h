#pragma once

// Work that start-up holds back until the home screen's first frame. The gate is open unless
// held: work given to an open gate runs at once. UI thread only.

#include <functional>

namespace kv::FirstFrameGate {

// From now on, work waits for release().
void hold();
// Opens the gate; the waiting work runs, in order, on the next event-loop turn.
void release();
bool isHeld();
// Runs `work` now when the gate is open, otherwise once it opens.
void whenOpen(std::function<void()> work);

}  // namespace kv::FirstFrameGate
