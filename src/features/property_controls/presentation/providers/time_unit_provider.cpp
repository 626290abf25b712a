/*
 * Turns a time unit into its screen label or its qualified name, and defines the provider whose
 * factory makes the notifier holding the current unit.
 */
#include "features/property_controls/presentation/providers/time_unit_provider.h"

namespace kv {

QString label(TimeUnit unit) {
  return unit == TimeUnit::milliseconds ? QStringLiteral("ms") : QStringLiteral("\u00B5s");
}

std::string toString(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::microseconds:
      return "TimeUnit.microseconds";
    case TimeUnit::milliseconds:
      return "TimeUnit.milliseconds";
  }
  // Reached only by a value cast from outside the enum: 7 gives "TimeUnit(7)".
  return "TimeUnit(" + std::to_string(static_cast<int>(unit)) + ")";
}

const NotifierProvider<TimeUnitNotifier> timeUnitProvider("timeUnitProvider",
                                                          [](Ref&) { return std::make_shared<TimeUnitNotifier>(); });

}  // namespace kv
