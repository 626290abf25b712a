#include "core/platform/service_locator.h"

namespace kv {

ServiceLocator& ServiceLocator::instance() {
  static ServiceLocator* locator = new ServiceLocator();
  return *locator;
}

std::shared_ptr<void> ServiceLocator::getErased(std::type_index type, const char* name) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(type);
  if (it == entries_.end()) {
    throw std::logic_error(std::string("ServiceLocator: no registration for type ") + name +
                           "; register it before asking for it");
  }
  if (!it->second.instance) {
    auto created = it->second.factory();
    // The factory may have registered or fetched others; look the entry up again.
    it = entries_.find(type);
    if (it == entries_.end()) return created;
    it->second.instance = std::move(created);
  }
  return it->second.instance;
}

void ServiceLocator::reset() {
  std::vector<std::shared_ptr<void>> dropped;
  {
    std::lock_guard lock(mutex_);
    for (auto it = registrationOrder_.rbegin(); it != registrationOrder_.rend(); ++it) {
      auto entry = entries_.find(*it);
      if (entry != entries_.end() && entry->second.instance) {
        dropped.push_back(std::move(entry->second.instance));
      }
    }
    registrationOrder_.clear();
    entries_.clear();
  }
  // Released outside the lock, in that order.
  for (auto& instance : dropped) instance.reset();
}

}  // namespace kv
