#pragma once

#include <exception>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/platform/async.h"

namespace kv {

// Runs every task at once and resumes when all have ended; the members' exceptions are returned
// in the order they were raised.
inline QCoro::Task<std::vector<std::exception_ptr>> allOf(std::vector<QCoro::Task<>> tasks) {
  struct Shared {
    int pending = 0;
    std::vector<std::exception_ptr> errors;
    Completer<void> done;
  };
  auto shared = std::make_shared<Shared>();
  shared->pending = static_cast<int>(tasks.size());
  if (shared->pending == 0) co_return {};
  auto runOne = [](QCoro::Task<> task, std::shared_ptr<Shared> s) -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (...) {
      s->errors.push_back(std::current_exception());
    }
    if (--s->pending == 0) s->done.complete();
  };
  for (auto& task : tasks) spawn(runOne(std::move(task), shared));
  co_await shared->done;
  co_return std::move(shared->errors);
}

}  // namespace kv
