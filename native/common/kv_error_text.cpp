#include "kv_error_text.h"

#include <cstring>

namespace kvnative {

std::string systemErrorText(int errorNumber) {
  // glibc's own English description, not the message catalogue's translation.
  const char* text = strerrordesc_np(errorNumber);
  return text ? std::string(text) : "error " + std::to_string(errorNumber);
}

}  // namespace kvnative
