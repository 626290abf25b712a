#pragma once

// Work that start-up holds back until the home screen's first frame. The gate is open unless
// held: work given to an open gate runs at once. UI thread only.

#include <functional>

namespace kv::FirstFrameGate {

// From now on, work waits for release(), or for `fallbackMs` at most when it is not negative
// (a window that is never exposed paints no frame).
void hold(int fallbackMs = -1);
// Tests: the fallback of a held gate counts `fallbackMs` again from now.
void restartFallbackForTesting(int fallbackMs);
// Opens the gate; the waiting work runs, in order, on the next event-loop turn.
void release();
bool isHeld();
// Runs `work` now when the gate is open, otherwise once it opens.
void whenOpen(std::function<void()> work);

}  // namespace kv::FirstFrameGate
