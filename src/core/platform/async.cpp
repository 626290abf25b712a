#include "core/platform/async.h"

namespace kv {

QCoro::Task<> delay(int ms) {
  Completer<void> done;
  QTimer::singleShot(ms < 0 ? 0 : ms, [done]() mutable { done.complete(); });
  co_await done;
}

QCoro::Task<bool> withTimeoutVoid(QCoro::Task<> task, int ms) {
  Completer<bool> done;
  detail::forwardVoid(std::move(task), done);
  if (!done.isCompleted()) {
    QTimer::singleShot(ms, [done]() mutable { done.complete(false); });
  }
  co_return co_await done;
}

}  // namespace kv
