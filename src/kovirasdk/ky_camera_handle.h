#pragma once

#include <cstdint>
#include <string>

namespace kv {

// The SDK handle of an initialised camera; valid when its id is greater than 0.
struct KyCameraHandle {
  int64_t handleId = 0;

  bool isValid() const { return handleId > 0; }
  // "KyCameraHandle(<id>)"
  std::string toString() const { return "KyCameraHandle(" + std::to_string(handleId) + ")"; }
  bool operator==(const KyCameraHandle&) const = default;
};

}  // namespace kv
