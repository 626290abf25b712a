#pragma once

// Runs the operations on one device path one after another: each turn waits for the previous
// turn on the same path and ends when its token is dropped. UI thread only.

#include <qcoro/qcorotask.h>
#include <map>
#include <memory>
#include <string>

#include "core/platform/async.h"

namespace kv {

class DevicePathQueue {
 public:
  // Resolves once every earlier turn of the path has ended; the turn lasts while the token lives.
  QCoro::Task<std::shared_ptr<void>> turn(std::string devicePath);
  // True while a turn of the path runs or waits.
  bool isBusy(const std::string& devicePath) const;

 private:
  struct Lane {
    std::shared_ptr<Completer<void>> tail;
    int turns = 0;
  };
  std::shared_ptr<std::map<std::string, Lane>> lanes_ = std::make_shared<std::map<std::string, Lane>>();
};

}  // namespace kv
