#pragma once

// GCC 12 reports a std::optional, a std::variant holding a vector, and the std::function inside
// std::regex's compiled states as maybe used uninitialised where they are not (its bugs 80635 and
// 105562), mostly under the sanitizers. These wrap the code that it reports, and only that code.
#if defined(__GNUC__) && !defined(__clang__)
#define KV_GCC_FALSE_MAYBE_UNINITIALIZED_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define KV_GCC_FALSE_MAYBE_UNINITIALIZED_END _Pragma("GCC diagnostic pop")
#else
#define KV_GCC_FALSE_MAYBE_UNINITIALIZED_BEGIN
#define KV_GCC_FALSE_MAYBE_UNINITIALIZED_END
#endif
