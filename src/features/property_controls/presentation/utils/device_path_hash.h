#pragma once

#include <string>
#include <string_view>

namespace kv {

// A hash of a device path that is the same in every run (32-bit FNV-1a of its bytes, in
// decimal), for the names that keep the views of different cameras apart.
std::string devicePathHash(std::string_view devicePath);

}  // namespace kv
