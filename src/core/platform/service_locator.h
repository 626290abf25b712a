#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace kv {

// Process-wide registry of lazily created single instances keyed by type.
class ServiceLocator {
 public:
  // Registers `Type` as an `Impl` made on first use from this locator's instances of `Inputs`.
  template <class Type, class Impl = Type, class... Inputs>
  void registerLazyBuilt() {
    registerLazySingleton<Type>([this] { return std::make_shared<Impl>(get<Inputs>()...); });
  }

  template <class T>
  void registerLazySingleton(std::function<std::shared_ptr<T>()> factory) {
    std::lock_guard lock(mutex_);
    Entry entry;
    entry.name = typeid(T).name();
    entry.factory = [factory]() { return std::static_pointer_cast<void>(factory()); };
    const std::type_index type(typeid(T));
    if (entries_.count(type) == 0) registrationOrder_.push_back(type);
    entries_[type] = std::move(entry);
  }

  template <class T>
  bool isRegistered() const {
    std::lock_guard lock(mutex_);
    return entries_.count(std::type_index(typeid(T))) != 0;
  }

  // The instance of T, created on first use. Asking for a type that is not registered is a
  // programming error and throws std::logic_error.
  template <class T>
  std::shared_ptr<T> get() {
    return std::static_pointer_cast<T>(getErased(std::type_index(typeid(T)), typeid(T).name()));
  }

  // Drops every instance, the most recently registered type first, and every registration.
  void reset();

  // How many registered types have their instance created so far.
  int createdCount() const {
    std::lock_guard lock(mutex_);
    int created = 0;
    for (const auto& [type, entry] : entries_) created += entry.instance ? 1 : 0;
    return created;
  }

  static ServiceLocator& instance();

 private:
  struct Entry {
    std::string name;
    std::function<std::shared_ptr<void>()> factory;
    std::shared_ptr<void> instance;
  };
  std::shared_ptr<void> getErased(std::type_index type, const char* name);

  mutable std::recursive_mutex mutex_;
  std::unordered_map<std::type_index, Entry> entries_;
  std::vector<std::type_index> registrationOrder_;
};

// The service locator.
inline ServiceLocator& sl = ServiceLocator::instance();

}  // namespace kv
