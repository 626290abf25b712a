#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/platform/gcc_false_warnings.h"

// Copies of the optional values here draw GCC 12's false warning.
KV_GCC_FALSE_MAYBE_UNINITIALIZED_BEGIN
namespace kv {

// Loading, data or error. An error (and a loading state) may keep the previous value.
template <class T>
class AsyncValue {
 public:
  struct Loading {
    bool operator==(const Loading&) const = default;
  };
  struct Data {
    T value;
    bool operator==(const Data&) const = default;
  };
  struct Error {
    std::string error;
    bool operator==(const Error&) const = default;
  };

  static AsyncValue loading(std::optional<T> previous = std::nullopt) {
    return AsyncValue(Loading{}, std::move(previous));
  }
  static AsyncValue data(T value) {
    std::optional<T> copy = value;
    return AsyncValue(Data{std::move(value)}, std::move(copy));
  }
  static AsyncValue error(std::string error, std::optional<T> previous = std::nullopt) {
    return AsyncValue(Error{std::move(error)}, std::move(previous));
  }

  bool isLoading() const { return std::holds_alternative<Loading>(state_); }
  bool hasError() const { return std::holds_alternative<Error>(state_); }
  bool hasData() const { return std::holds_alternative<Data>(state_); }

  // The data, or the previous value kept by a loading or error state.
  const std::optional<T>& valueOrNull() const { return value_; }
  const T& value() const { return *value_; }
  const std::string& errorText() const {
    static const std::string empty;
    return hasError() ? std::get<Error>(state_).error : empty;
  }

  template <class OnData, class OnLoading, class OnError>
  auto when(OnData&& onData, OnLoading&& onLoading, OnError&& onError) const {
    if (hasData()) return onData(std::get<Data>(state_).value);
    if (hasError()) return onError(std::get<Error>(state_).error);
    return onLoading();
  }

  bool operator==(const AsyncValue& other) const = default;

 private:
  template <class S>
  AsyncValue(S state, std::optional<T> value) : state_(std::move(state)), value_(std::move(value)) {}
  std::variant<Loading, Data, Error> state_;
  std::optional<T> value_;
};

}  // namespace kv
KV_GCC_FALSE_MAYBE_UNINITIALIZED_END
