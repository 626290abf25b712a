#pragma once

#include <QString>

namespace kv {

// `prefix` followed by `message`, unless the message already begins with it: a failure passed up
// through layers that each name the action then says it once.
inline QString withPrefixOnce(const QString& prefix, const QString& message) {
  return message.startsWith(prefix) ? message : prefix + message;
}

}  // namespace kv
