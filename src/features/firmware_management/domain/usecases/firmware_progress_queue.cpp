#include "features/firmware_management/domain/usecases/firmware_progress_queue.h"

namespace kv {

FirmwareProgressQueue::FirmwareProgressQueue() : state_(std::make_shared<State>()) {}

void FirmwareProgressQueue::wakeWaiter(State& state) {
  if (!state.wake) return;
  Completer<void> wake = *state.wake;
  state.wake.reset();
  wake.complete();
}

std::function<void(int)> FirmwareProgressQueue::reporter() const {
  std::weak_ptr<State> weak = state_;
  return [weak](int percent) {
    auto state = weak.lock();
    if (!state || !state->open) return;
    state->reports.push_back(percent);
    wakeWaiter(*state);
  };
}

void FirmwareProgressQueue::close() {
  state_->open = false;
  wakeWaiter(*state_);
}

QCoro::Task<std::optional<int>> FirmwareProgressQueue::next() {
  auto state = state_;
  while (state->reports.empty() && state->open) {
    Completer<void> wake;
    state->wake = wake;
    co_await wake;
  }
  if (state->reports.empty()) co_return std::nullopt;
  const int percent = state->reports.front();
  state->reports.pop_front();
  co_return percent;
}

}  // namespace kv
