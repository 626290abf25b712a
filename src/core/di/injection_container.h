#pragma once

// The wiring of the system: every data source, repository, service and use case registered as a
// lazy singleton of the service locator, and the overrides that hand some of them to the root of
// the state store.

#include <qcoro/qcorotask.h>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/service_locator.h"
#include "core/utils/app_log.h"

namespace kv {

class ProviderContainer;

namespace di {

// Registers the factories in their fixed order and creates nothing, then logs (tag "DI")
// "Dependency injection completed successfully" and the two registration reports.
QCoro::Task<> init(ServiceLocator& locator = sl);

// Drops every registration and every instance made through it, newest first.
QCoro::Task<> reset(ServiceLocator& locator = sl);

// The data of the "Registered services" and "Additional registered services" lines: each
// reported type with whether it is registered.
LogData registeredServicesReport(const ServiceLocator& locator);
LogData additionalRegisteredServicesReport(const ServiceLocator& locator);

// One root override: a provider of the state store answered by the locator's instance.
struct ProviderOverride {
  std::string providerName;
  std::function<void(ProviderContainer&)> apply;
};

// Looks up the overridden types in `locator` (creating them and what they are built from) and
// returns the overrides in their fixed order.
std::vector<ProviderOverride> providerOverrides(ServiceLocator& locator = sl);
void installProviderOverrides(ProviderContainer& container, const std::vector<ProviderOverride>& overrides);

}  // namespace di
}  // namespace kv
