#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/platform/either.h"
#include "core/platform/text_forms.h"

namespace kv {

// The result of one camera SDK operation: a success with data (none for status operations) or a
// failure with a message and, for some status operations, the native status as error code.
template <class T = void>
class KyResult {
 public:
  // The stored data type; a status operation (T = void) carries no data.
  using Data = std::conditional_t<std::is_void_v<T>, Unit, T>;

  static KyResult success(Data data) requires(!std::is_void_v<T>) {
    return KyResult(true, std::optional<Data>(std::move(data)), std::nullopt, std::nullopt);
  }
  static KyResult success() requires std::is_void_v<T> {
    return KyResult(true, std::nullopt, std::nullopt, std::nullopt);
  }
  static KyResult failure(std::optional<std::string> error, std::optional<int> errorCode = std::nullopt) {
    return KyResult(false, std::nullopt, std::move(error), errorCode);
  }
  // A success decoded from a missing native reply: `data` is the operation's default.
  static KyResult successWithoutReply(Data data) requires(!std::is_void_v<T>) {
    KyResult result = success(std::move(data));
    result.replyMissing_ = true;
    return result;
  }

  bool isSuccess() const { return isSuccess_; }
  // The value on success; absent for status operations and failures.
  const std::optional<Data>& data() const { return data_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<int>& errorCode() const { return errorCode_; }
  // True for a success whose native reply was missing; its data is then only the default.
  bool isReplyMissing() const { return replyMissing_; }

  // The data on success; raises kv::Exception with the failure's message (or "Operation failed").
  decltype(auto) dataOrThrow() const {
    if (!isSuccess_) throw Exception(error_.value_or("Operation failed"));
    if constexpr (std::is_void_v<T>) {
      return;
    } else {
      return static_cast<const Data&>(*data_);
    }
  }

  // onFailure(optional<string> error, optional<int> code); onSuccess(data), or onSuccess() for status results.
  template <class OnFailure, class OnSuccess>
  auto fold(OnFailure&& onFailure, OnSuccess&& onSuccess) const {
    if (!isSuccess_) return onFailure(error_, errorCode_);
    if constexpr (std::is_void_v<T>) {
      return onSuccess();
    } else {
      return onSuccess(*data_);
    }
  }

  bool operator==(const KyResult&) const = default;

 private:
  KyResult(bool ok, std::optional<Data> data, std::optional<std::string> error, std::optional<int> code)
      : isSuccess_(ok), data_(std::move(data)), error_(std::move(error)), errorCode_(code) {}

  bool isSuccess_;
  std::optional<Data> data_;
  std::optional<std::string> error_;
  std::optional<int> errorCode_;
  bool replyMissing_ = false;
};

// The result of a status operation (no data).
using KyStatusResult = KyResult<void>;

}  // namespace kv
