#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/platform/async.h"
#include "core/platform/state/async_value.h"
#include "core/platform/state/notifier.h"
#include "core/platform/text_forms.h"

namespace kv {

// A value computed once, when the holder is made: loading, then data or an error with the
// raised exception's message. Views watch it; callers await it with future(), which raises
// kv::Exception with that message on error. A new computation needs a new holder (invalidate
// its provider).
template <class T>
class FutureNotifier : public StateNotifier<AsyncValue<T>> {
 public:
  using Compute = std::function<QCoro::Task<T>()>;

  explicit FutureNotifier(Compute compute) : StateNotifier<AsyncValue<T>>(AsyncValue<T>::loading()) {
    spawn(run(QPointer<FutureNotifier>(this), done_, std::move(compute)));
  }

  // The value once computed; raises kv::Exception with the error's message on error.
  QCoro::Task<T> future() const {
    auto done = done_;
    const Outcome outcome = co_await done;
    if (!outcome.value) throw Exception(outcome.error);
    co_return T(*outcome.value);
  }

 private:
  struct Outcome {
    std::optional<T> value;
    std::string error;
  };

  static QCoro::Task<> run(QPointer<FutureNotifier> self, Completer<Outcome> done, Compute compute) {
    Outcome outcome;
    try {
      outcome.value = co_await compute();
    } catch (const Exception& exception) {
      outcome.error = exception.message();
    } catch (...) {
      outcome.error = errorText(std::current_exception());
    }
    if (self) {
      self->setState(outcome.value ? AsyncValue<T>::data(*outcome.value) : AsyncValue<T>::error(outcome.error));
    }
    done.complete(std::move(outcome));
  }

  Completer<Outcome> done_;
};

}  // namespace kv
