#pragma once

// <regex> for the project's files: GCC 12 warns falsely inside its compiler (see the macros).
#include "core/platform/gcc_false_warnings.h"

KV_GCC_FALSE_MAYBE_UNINITIALIZED_BEGIN
#include <regex>
KV_GCC_FALSE_MAYBE_UNINITIALIZED_END
