#pragma once

// The C library's locale for a scope, as the toolkit sets it from LC_ALL at start-up: printf,
// strtod and friends follow it. The previous locale comes back at the end of the scope.

#include <clocale>
#include <string>

namespace kvtest {

// A locale whose decimal separator is a comma (scripts/setup.sh generates it).
inline constexpr const char* kCommaDecimalLocale = "de_DE.UTF-8";

class ScopedProcessLocale {
 public:
  explicit ScopedProcessLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
    active_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedProcessLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  ScopedProcessLocale(const ScopedProcessLocale&) = delete;
  ScopedProcessLocale& operator=(const ScopedProcessLocale&) = delete;

  // False when the locale is not installed (the previous one stays).
  bool active() const { return active_; }
  // The decimal separator that printf and strtod use now.
  static std::string decimalPoint() { return std::localeconv()->decimal_point; }

 private:
  std::string previous_;
  bool active_ = false;
};

// Whether `name` is installed, without changing the locale.
inline bool localeInstalled(const char* name) { return ScopedProcessLocale(name).active(); }

}  // namespace kvtest
