#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "core/platform/either.h"
#include "core/platform/gcc_false_warnings.h"

// Copies of the optional values here draw GCC 12's false warning.
KV_GCC_FALSE_MAYBE_UNINITIALIZED_BEGIN
namespace kv {

// The failure side of every fallible operation. Equal by kind, message and code; its text form
// is the name of its kind alone ("CameraFailure").
class Failure {
 public:
  enum class Kind {
    cacheFailure,
    cameraFailure,
    cameraHandleFailure,
    profileFailure,
    serverFailure,
    simulationFailure,
    validationFailure
  };

  Failure(Kind kind, std::string message, std::optional<int> code = std::nullopt)
      : kind_(kind), message_(std::move(message)), code_(code) {}

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  const std::optional<int>& code() const { return code_; }
  // "CameraFailure", "ServerFailure", ...
  std::string toString() const { return kindName(kind_); }
  static std::string kindName(Kind kind);
  bool operator==(const Failure&) const = default;

 private:
  Kind kind_;
  std::string message_;
  std::optional<int> code_;
};

inline Failure CacheFailure(std::string message) { return {Failure::Kind::cacheFailure, std::move(message)}; }
inline Failure CameraFailure(std::string message) { return {Failure::Kind::cameraFailure, std::move(message)}; }
inline Failure CameraHandleFailure(std::string message) {
  return {Failure::Kind::cameraHandleFailure, std::move(message)};
}
inline Failure ProfileFailure(std::string message) { return {Failure::Kind::profileFailure, std::move(message)}; }
inline Failure ServerFailure(std::string message) { return {Failure::Kind::serverFailure, std::move(message)}; }
inline Failure SimulationFailure(std::string message) { return {Failure::Kind::simulationFailure, std::move(message)}; }
inline Failure ValidationFailure(std::string message) { return {Failure::Kind::validationFailure, std::move(message)}; }

// Test output (GoogleTest finds it by name): the kind's name and the message.
inline void PrintTo(const Failure& f, std::ostream* out) { *out << f.toString() << "(" << f.message() << ")"; }

// A fallible result: a Failure or the value.
template <class T>
using Result = Either<Failure, T>;

template <class T>
Result<T> success(T value) {
  return Result<T>::right(std::move(value));
}
inline Result<Unit> success() { return Result<Unit>::right(Unit{}); }
template <class T>
Result<T> failure(Failure f) {
  return Result<T>::left(std::move(f));
}

}  // namespace kv
KV_GCC_FALSE_MAYBE_UNINITIALIZED_END
