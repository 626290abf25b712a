#include "core/utils/system_error_text.h"

#include <cstring>

namespace kv {

std::string systemErrorText(int errorNumber) {
  // Unlike strerror, never translated.
  const char* text = strerrordesc_np(errorNumber);
  return text ? text : "error " + std::to_string(errorNumber);
}

}  // namespace kv
