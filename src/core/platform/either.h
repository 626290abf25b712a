#pragma once

#include <utility>
#include <variant>

namespace kv {

// A value that is either a failure (Left) or a result (Right); callers fold both branches.
template <class L, class R>
class Either {
 public:
  static Either left(L value) { return Either(std::in_place_index<0>, std::move(value)); }
  static Either right(R value) { return Either(std::in_place_index<1>, std::move(value)); }

  bool isLeft() const { return value_.index() == 0; }
  bool isRight() const { return value_.index() == 1; }

  const L& leftValue() const { return std::get<0>(value_); }
  const R& rightValue() const { return std::get<1>(value_); }
  L& leftValue() { return std::get<0>(value_); }
  R& rightValue() { return std::get<1>(value_); }

  template <class OnLeft, class OnRight>
  auto fold(OnLeft&& onLeft, OnRight&& onRight) const {
    if (isLeft()) return onLeft(leftValue());
    return onRight(rightValue());
  }

  bool operator==(const Either& other) const = default;

 private:
  template <std::size_t I, class V>
  Either(std::in_place_index_t<I> index, V&& value) : value_(index, std::forward<V>(value)) {}
  std::variant<L, R> value_;
};

// Stands for "no value" on the right side (a void result).
struct Unit {
  bool operator==(const Unit&) const = default;
};

template <class R, class L>
Either<L, R> Left(L value) {
  return Either<L, R>::left(std::move(value));
}
template <class L, class R>
Either<L, R> Right(R value) {
  return Either<L, R>::right(std::move(value));
}

}  // namespace kv
