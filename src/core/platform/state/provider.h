#pragma once

// A small reactive store: global provider descriptors, a container that creates their values
// lazily on first read, dependencies through Ref::watch, families keyed by an argument,
// auto-disposal of unwatched members (deferred to the next event-loop turn) and root overrides.
// User-interface thread only.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/platform/gcc_false_warnings.h"
#include "core/platform/state/notifier.h"

class QObject;

namespace kv {

class ProviderContainer;
class ProviderElementBase;

class ProviderBase {
 public:
  ProviderBase(std::string name, bool autoDispose, const void* family = nullptr)
      : name_(std::move(name)), autoDispose_(autoDispose), family_(family) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;

  const std::string& name() const { return name_; }
  bool autoDispose() const { return autoDispose_; }
  const void* family() const { return family_; }
  virtual std::shared_ptr<ProviderElementBase> createElement(ProviderContainer& container) const = 0;

 private:
  std::string name_;
  bool autoDispose_;
  const void* family_;
};

// Keeps a listener registered while alive.
class ProviderSubscription {
 public:
  ProviderSubscription() = default;
  ProviderSubscription(std::weak_ptr<ProviderElementBase> element, int id) : element_(std::move(element)), id_(id) {}
  ProviderSubscription(ProviderSubscription&& other) noexcept { *this = std::move(other); }
  ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
  ~ProviderSubscription() { close(); }
  void close();
  bool active() const { return id_ != 0 && !element_.expired(); }

 private:
  std::weak_ptr<ProviderElementBase> element_;
  int id_ = 0;
};

class ProviderElementBase : public std::enable_shared_from_this<ProviderElementBase> {
 public:
  ProviderElementBase(ProviderContainer& container, const ProviderBase& provider)
      : container_(&container), provider_(&provider) {}
  virtual ~ProviderElementBase() = default;

  const ProviderBase& provider() const { return *provider_; }
  ProviderContainer& container() const { return *container_; }
  int addListener(std::function<void()> listener);
  void removeListener(int id);
  int listenerCount() const { return static_cast<int>(listeners_.size()); }
  bool disposed() const { return disposed_; }

  // Called by the container.
  void ensureBuilt();
  void dispose();
  void invalidate();

 protected:
  friend class Ref;
  virtual void build() = 0;    // computes the value, watching dependencies through a Ref
  virtual void release() = 0;  // drops the value
  void notifyListeners();
  void addDependency(ProviderSubscription subscription) { dependencies_.push_back(std::move(subscription)); }
  void onDependencyChanged();

  ProviderContainer* container_;
  const ProviderBase* provider_;
  bool built_ = false;
  bool building_ = false;
  bool disposed_ = false;
  std::map<int, std::function<void()>> listeners_;
  std::vector<ProviderSubscription> dependencies_;
  std::vector<std::function<void()>> disposeCallbacks_;
  int nextListenerId_ = 0;
};

template <class T>
class Provider;
template <class N>
class NotifierProvider;

// What a provider's create function receives: its container, with dependency tracking.
class Ref {
 public:
  Ref(ProviderContainer& container, std::weak_ptr<ProviderElementBase> element)
      : container_(&container), element_(std::move(element)) {}

  template <class T>
  T watch(const Provider<T>& provider);
  template <class N>
  std::shared_ptr<N> watch(const NotifierProvider<N>& provider);
  template <class P>
  auto read(const P& provider);
  void onDispose(std::function<void()> callback);
  ProviderContainer& container() const { return *container_; }

 private:
  void watchElement(const std::shared_ptr<ProviderElementBase>& element);
  ProviderContainer* container_;
  std::weak_ptr<ProviderElementBase> element_;
};

// A provider of a value computed by `create`; recomputed when a watched dependency changes.
template <class T>
class Provider : public ProviderBase {
 public:
  using Create = std::function<T(Ref&)>;
  Provider(std::string name, Create create, bool autoDispose = false, const void* family = nullptr)
      : ProviderBase(std::move(name), autoDispose, family), create_(std::move(create)) {}
  const Create& create() const { return create_; }
  std::shared_ptr<ProviderElementBase> createElement(ProviderContainer& container) const override;

 private:
  Create create_;
};

// A provider of a state holder (a NotifierBase); its watchers are told on every `changed`.
template <class N>
class NotifierProvider : public ProviderBase {
 public:
  using Create = std::function<std::shared_ptr<N>(Ref&)>;
  NotifierProvider(std::string name, Create create, bool autoDispose = false, const void* family = nullptr)
      : ProviderBase(std::move(name), autoDispose, family), create_(std::move(create)) {}
  const Create& create() const { return create_; }
  std::shared_ptr<ProviderElementBase> createElement(ProviderContainer& container) const override;

 private:
  Create create_;
};

// Providers keyed by an argument; equal arguments give the same provider. Arg needs operator<.
template <class P, class Arg>
class ProviderFamily {
 public:
  using Create = std::function<typename P::Create(const Arg&)>;
  ProviderFamily(std::string name, Create create, bool autoDispose = true)
      : name_(std::move(name)), create_(std::move(create)), autoDispose_(autoDispose) {}
  const P& operator()(const Arg& arg) const {
    auto it = members_.find(arg);
    if (it == members_.end()) {
      it = members_.emplace(arg, std::make_unique<P>(name_, create_(arg), autoDispose_, this)).first;
      arguments_.emplace(it->second.get(), arg);
    }
    return *it->second;
  }
  const std::string& name() const { return name_; }
  // The argument of one of this family's providers.
  const Arg* argumentOf(const ProviderBase& provider) const {
    auto it = arguments_.find(&provider);
    return it == arguments_.end() ? nullptr : &it->second;
  }

 private:
  std::string name_;
  Create create_;
  bool autoDispose_;
  mutable std::map<Arg, std::unique_ptr<P>> members_;
  mutable std::map<const ProviderBase*, Arg> arguments_;
};

class ProviderContainer {
 public:
  ProviderContainer();
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  // The process-wide root scope that views read; tests may install their own.
  static ProviderContainer& root();
  static void setRoot(ProviderContainer* container);

  template <class T>
  T read(const Provider<T>& provider);
  template <class N>
  std::shared_ptr<N> read(const NotifierProvider<N>& provider);

  // Calls `listener` after every change; keeps the provider alive while the subscription lives.
  template <class T>
  ProviderSubscription listen(const Provider<T>& provider, std::function<void(const T&, const T&)> listener);
  template <class N>
  ProviderSubscription listen(const NotifierProvider<N>& provider, std::function<void()> listener);

  // Replaces a provider's create function; install before the first read.
  template <class P>
  void overrideProvider(const P& provider, typename P::Create create) {
    overrides_[&provider] = std::any(std::move(create));
  }
  // Replaces the create function of every member of a family.
  template <class P, class Arg>
  void overrideFamily(const ProviderFamily<P, Arg>& family, typename ProviderFamily<P, Arg>::Create create) {
    familyOverrides_[&family] = std::any(std::function<typename P::Create(const ProviderBase&)>(
        [&family, create](const ProviderBase& member) { return create(*family.argumentOf(member)); }));
  }

  bool exists(const ProviderBase& provider) const { return elements_.count(&provider) != 0; }
  // Drops the value; the next read creates it again (watchers are told).
  void invalidate(const ProviderBase& provider);
  // Disposes every element, newest first.
  void disposeAll();

  // Internal.
  std::shared_ptr<ProviderElementBase> element(const ProviderBase& provider);
  template <class P>
  typename P::Create createFor(const P& provider) const;
  void scheduleDisposeCheck(const std::shared_ptr<ProviderElementBase>& element);
  void forget(const ProviderElementBase& element);

 private:
  std::unordered_map<const ProviderBase*, std::shared_ptr<ProviderElementBase>> elements_;
  std::vector<const ProviderBase*> order_;
  std::unordered_map<const void*, std::any> overrides_;
  std::unordered_map<const void*, std::any> familyOverrides_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- templates ----

template <class T>
class ValueElement : public ProviderElementBase {
 public:
  using ProviderElementBase::ProviderElementBase;
  const T& value() {
    ensureBuilt();
    return *value_;
  }
  const std::optional<T>& last() const { return value_; }

 protected:
  // GCC 12 takes the moved-from optional below for uninitialised.
  KV_GCC_FALSE_MAYBE_UNINITIALIZED_BEGIN
  void build() override {
    Ref ref(*container_, weak_from_this());
    auto create = container_->createFor(static_cast<const Provider<T>&>(*provider_));
    std::optional<T> previous = std::move(value_);
    value_.emplace(create(ref));
    if (previous) {
      if constexpr (std::equality_comparable<T>) {
        if (*previous == *value_) return;
      }
      notifyListeners();
    }
  }
  KV_GCC_FALSE_MAYBE_UNINITIALIZED_END
  void release() override { value_.reset(); }

 private:
  std::optional<T> value_;
};

template <class N>
class NotifierElement : public ProviderElementBase {
 public:
  using ProviderElementBase::ProviderElementBase;
  std::shared_ptr<N> value() {
    ensureBuilt();
    return notifier_;
  }

 protected:
  void build() override {
    Ref ref(*container_, weak_from_this());
    auto create = container_->createFor(static_cast<const NotifierProvider<N>&>(*provider_));
    bool rebuilt = static_cast<bool>(notifier_);
    dropNotifier();
    notifier_ = create(ref);
    if (notifier_) {
      std::weak_ptr<ProviderElementBase> weak = weak_from_this();
      connection_ = QObject::connect(notifier_.get(), &NotifierBase::changed, [weak]() {
        if (auto self = std::static_pointer_cast<NotifierElement>(weak.lock())) self->notifyListeners();
      });
    }
    if (rebuilt) notifyListeners();
  }
  void release() override { dropNotifier(); }

 private:
  void dropNotifier() {
    if (!notifier_) return;
    QObject::disconnect(connection_);
    notifier_->markDisposed();
    notifier_.reset();
  }
  std::shared_ptr<N> notifier_;
  QMetaObject::Connection connection_;
};

template <class T>
std::shared_ptr<ProviderElementBase> Provider<T>::createElement(ProviderContainer& container) const {
  return std::make_shared<ValueElement<T>>(container, *this);
}
template <class N>
std::shared_ptr<ProviderElementBase> NotifierProvider<N>::createElement(ProviderContainer& container) const {
  return std::make_shared<NotifierElement<N>>(container, *this);
}

template <class P>
typename P::Create ProviderContainer::createFor(const P& provider) const {
  if (auto it = overrides_.find(&provider); it != overrides_.end()) {
    return std::any_cast<typename P::Create>(it->second);
  }
  if (provider.family()) {
    if (auto it = familyOverrides_.find(provider.family()); it != familyOverrides_.end()) {
      return std::any_cast<std::function<typename P::Create(const ProviderBase&)>>(it->second)(provider);
    }
  }
  return provider.create();
}

template <class T>
T ProviderContainer::read(const Provider<T>& provider) {
  auto el = element(provider);
  T value = std::static_pointer_cast<ValueElement<T>>(el)->value();
  scheduleDisposeCheck(el);
  return value;
}
template <class N>
std::shared_ptr<N> ProviderContainer::read(const NotifierProvider<N>& provider) {
  auto el = element(provider);
  auto value = std::static_pointer_cast<NotifierElement<N>>(el)->value();
  scheduleDisposeCheck(el);
  return value;
}

template <class T>
ProviderSubscription ProviderContainer::listen(const Provider<T>& provider,
                                               std::function<void(const T&, const T&)> listener) {
  auto el = std::static_pointer_cast<ValueElement<T>>(element(provider));
  el->ensureBuilt();
  auto previous = std::make_shared<std::optional<T>>(el->last());
  std::weak_ptr<ValueElement<T>> weak = el;
  int id = el->addListener([weak, previous, listener]() {
    auto self = weak.lock();
    if (!self || !self->last()) return;
    T next = *self->last();
    T before = previous->value_or(next);
    *previous = next;
    listener(before, next);
  });
  return ProviderSubscription(el, id);
}
template <class N>
ProviderSubscription ProviderContainer::listen(const NotifierProvider<N>& provider, std::function<void()> listener) {
  auto el = std::static_pointer_cast<NotifierElement<N>>(element(provider));
  el->ensureBuilt();
  int id = el->addListener(std::move(listener));
  return ProviderSubscription(el, id);
}

template <class T>
T Ref::watch(const Provider<T>& provider) {
  auto el = container_->element(provider);
  watchElement(el);
  return std::static_pointer_cast<ValueElement<T>>(el)->value();
}
template <class N>
std::shared_ptr<N> Ref::watch(const NotifierProvider<N>& provider) {
  auto el = container_->element(provider);
  watchElement(el);
  return std::static_pointer_cast<NotifierElement<N>>(el)->value();
}
template <class P>
auto Ref::read(const P& provider) {
  return container_->read(provider);
}

}  // namespace kv
