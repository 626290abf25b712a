#pragma once

#include <string>

namespace kv {

// The user's text for a stream error code.
std::string streamErrorMessage(int code);

}  // namespace kv
