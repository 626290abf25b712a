/*
 * Turns a failed save into a message and emits it from one process-wide object, created on first
 * use, that reporters and listeners share.
 */
#include "core/services/preference_save_failures.h"

namespace kv {

PreferenceSaveFailures& PreferenceSaveFailures::instance() {
  static PreferenceSaveFailures failures;
  return failures;
}

void PreferenceSaveFailures::report(const std::string& setting, const std::string& reason) {
  Q_EMIT failed(messageFor(setting, reason));
}

QString PreferenceSaveFailures::messageFor(const std::string& setting, const std::string& reason) {
  return QString::fromStdString("Failed to save " + setting + ": " + reason);
}

}  // namespace kv
