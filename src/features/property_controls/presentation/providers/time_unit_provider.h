#pragma once

#include <QString>
#include <string>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"

namespace kv {

// The display unit of exposure times, which reach the system as integer microseconds.
enum class TimeUnit { microseconds, milliseconds };

// "µs" (with the micro sign) or "ms".
QString label(TimeUnit unit);
// "TimeUnit.microseconds", "TimeUnit.milliseconds"; "TimeUnit(<n>)" for any other value.
std::string toString(TimeUnit unit);

// The one application-wide unit; microseconds at start, never stored.
class TimeUnitNotifier : public StateNotifier<TimeUnit> {
  Q_OBJECT
 public:
  TimeUnitNotifier() : StateNotifier(TimeUnit::microseconds) {}
  void setUnit(TimeUnit unit) { setState(unit); }
};

extern const NotifierProvider<TimeUnitNotifier> timeUnitProvider;

}  // namespace kv
