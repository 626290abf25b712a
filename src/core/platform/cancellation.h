#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace kv {

// Raised by work that its owner has cancelled.
class CancelledError : public std::runtime_error {
 public:
  CancelledError() : std::runtime_error("Cancelled: the work was ended by its owner") {}
};

// Lets an owner end the waits of the work it started. cancel() ends every pending delay() with
// CancelledError before it returns (each waiting coroutine resumes inside cancel()); a delay that
// starts afterwards raises at once. Copies share one state, so a coroutine may keep a copy and look
// at it after its owner is gone. A delay's timer lives in its own coroutine frame: an ended delay
// leaves nothing queued on the event loop. UI thread only.
class Cancellation {
 public:
  Cancellation();

  void cancel();
  bool isCancelled() const;
  // Raises CancelledError once cancelled.
  void throwIfCancelled() const;

  // Waits `ms` milliseconds on the event loop; raises CancelledError when cancelled first.
  QCoro::Task<> delay(int64_t ms) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kv
