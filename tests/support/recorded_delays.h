#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kvtest {

// A delay function that records every wait and returns at once.
struct RecordedDelays {
  std::shared_ptr<std::vector<int64_t>> waits = std::make_shared<std::vector<int64_t>>();

  std::function<QCoro::Task<>(int64_t)> function() const {
    return [waits = waits](int64_t ms) -> QCoro::Task<> {
      waits->push_back(ms);
      co_return;
    };
  }
  std::vector<int64_t> recorded() const { return *waits; }
};

}  // namespace kvtest
