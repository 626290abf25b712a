/*
 * Keeps a chain of completers per path, so that a new turn awaits the completer left by the turn
 * before it.
 */
#include "features/simulation/presentation/providers/device_path_queue.h"

namespace kv {

QCoro::Task<std::shared_ptr<void>> DevicePathQueue::turn(std::string devicePath) {
  auto lanes = lanes_;
  Lane& lane = (*lanes)[devicePath];
  std::shared_ptr<Completer<void>> previous = lane.tail;
  auto mine = std::make_shared<Completer<void>>();
  lane.tail = mine;
  ++lane.turns;
  // The pointer is null, yet its deleter still runs when the last copy of the token goes.
  std::shared_ptr<void> token(nullptr, [lanes, devicePath, mine](void*) {
    auto it = lanes->find(devicePath);
    if (it != lanes->end() && --it->second.turns == 0) lanes->erase(it);
    mine->complete();
  });
  if (previous) co_await *previous;
  co_return token;
}

bool DevicePathQueue::isBusy(const std::string& devicePath) const { return lanes_->count(devicePath) != 0; }

}  // namespace kv
