/*
 * Folds in each byte by XOR, then multiplication; unsigned arithmetic wraps at 32 bits.
 */
#include "features/property_controls/presentation/utils/device_path_hash.h"

#include <cstdint>

namespace kv {

std::string devicePathHash(std::string_view devicePath) {
  uint32_t hash = 2166136261u;
  for (unsigned char byte : devicePath) {
    hash ^= byte;
    hash *= 16777619u;
  }
  return std::to_string(hash);
}

}  // namespace kv
