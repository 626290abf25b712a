/*
 * Makes a timer wait endable by its owner: delay() stores a completer in the shared map, and
 * whichever of its timer or cancel() completes it first resumes the coroutine, which then reads
 * the flag to tell the two apart.
 */
#include "core/platform/cancellation.h"

#include <QTimer>
#include <algorithm>
#include <limits>
#include <map>

#include "core/platform/async.h"

namespace kv {

struct Cancellation::State {
  bool cancelled = false;
  uint64_t nextWaitId = 0;
  std::map<uint64_t, Completer<void>> waits;
};

Cancellation::Cancellation() : state_(std::make_shared<State>()) {}

void Cancellation::cancel() {
  if (state_->cancelled) return;
  state_->cancelled = true;
  // The map is moved out first because each woken delay() erases its own id from state_->waits,
  // which would otherwise break this loop's iterator.
  auto waits = std::move(state_->waits);
  state_->waits.clear();
  for (auto& [id, woken] : waits) woken.complete();
}

bool Cancellation::isCancelled() const { return state_->cancelled; }

void Cancellation::throwIfCancelled() const {
  if (state_->cancelled) throw CancelledError();
}

QCoro::Task<> Cancellation::delay(int64_t ms) const {
  auto state = state_;
  if (state->cancelled) throw CancelledError();
  Completer<void> woken;
  const uint64_t id = state->nextWaitId++;
  state->waits.emplace(id, woken);
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [woken]() mutable { woken.complete(); });
  timer.start(static_cast<int>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int>::max())));
  co_await woken;
  state->waits.erase(id);
  if (state->cancelled) throw CancelledError();
}

}  // namespace kv
