#include "core/platform/state/provider.h"

#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace kv {

ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept {
  if (this != &other) {
    close();
    element_ = std::move(other.element_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

void ProviderSubscription::close() {
  if (id_ == 0) return;
  if (auto element = element_.lock()) element->removeListener(id_);
  id_ = 0;
  element_.reset();
}

int ProviderElementBase::addListener(std::function<void()> listener) {
  int id = ++nextListenerId_;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void ProviderElementBase::removeListener(int id) {
  listeners_.erase(id);
  if (listeners_.empty() && !disposed_) container_->scheduleDisposeCheck(shared_from_this());
}

void ProviderElementBase::ensureBuilt() {
  if (built_ || disposed_) return;
  if (building_) throw std::logic_error("Provider " + provider_->name() + " depends on itself");
  building_ = true;
  try {
    build();
  } catch (...) {
    building_ = false;
    throw;
  }
  building_ = false;
  built_ = true;
}

void ProviderElementBase::notifyListeners() {
  auto listeners = listeners_;
  auto keep = shared_from_this();
  for (auto& [id, listener] : listeners) {
    if (disposed_) return;
    if (listeners_.count(id)) listener();
  }
}

void ProviderElementBase::onDependencyChanged() {
  if (disposed_ || building_) return;
  auto keep = shared_from_this();
  auto previous = std::move(dependencies_);
  dependencies_.clear();
  for (auto it = disposeCallbacks_.rbegin(); it != disposeCallbacks_.rend(); ++it) (*it)();
  disposeCallbacks_.clear();
  building_ = true;
  build();
  building_ = false;
  built_ = true;
}

void ProviderElementBase::invalidate() {
  if (disposed_) return;
  if (listeners_.empty()) {
    container_->forget(*this);
    return;
  }
  onDependencyChanged();
}

void ProviderElementBase::dispose() {
  if (disposed_) return;
  disposed_ = true;
  auto keep = shared_from_this();
  auto callbacks = std::move(disposeCallbacks_);
  for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) (*it)();
  dependencies_.clear();
  release();
  listeners_.clear();
}

void Ref::watchElement(const std::shared_ptr<ProviderElementBase>& element) {
  element->ensureBuilt();
  auto self = element_.lock();
  if (!self) return;
  std::weak_ptr<ProviderElementBase> weakSelf = self;
  int id = element->addListener([weakSelf]() {
    if (auto watcher = weakSelf.lock()) watcher->onDependencyChanged();
  });
  self->addDependency(ProviderSubscription(element, id));
}

void Ref::onDispose(std::function<void()> callback) {
  if (auto self = element_.lock()) self->disposeCallbacks_.push_back(std::move(callback));
}

namespace {
ProviderContainer* g_root = nullptr;
}

ProviderContainer::ProviderContainer() = default;

ProviderContainer::~ProviderContainer() {
  *alive_ = false;
  disposeAll();
  if (g_root == this) g_root = nullptr;
}

ProviderContainer& ProviderContainer::root() {
  if (!g_root) g_root = new ProviderContainer();
  return *g_root;
}

void ProviderContainer::setRoot(ProviderContainer* container) { g_root = container; }

std::shared_ptr<ProviderElementBase> ProviderContainer::element(const ProviderBase& provider) {
  if (auto it = elements_.find(&provider); it != elements_.end()) return it->second;
  auto created = provider.createElement(*this);
  elements_.emplace(&provider, created);
  order_.push_back(&provider);
  return created;
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
  if (auto it = elements_.find(&provider); it != elements_.end()) {
    auto element = it->second;
    element->invalidate();
  }
}

void ProviderContainer::scheduleDisposeCheck(const std::shared_ptr<ProviderElementBase>& element) {
  if (!element->provider().autoDispose() || element->listenerCount() > 0 || element->disposed()) return;
  std::weak_ptr<ProviderElementBase> weak = element;
  std::weak_ptr<bool> alive = alive_;
  QTimer::singleShot(0, [this, weak, alive]() {
    if (alive.expired()) return;
    auto element = weak.lock();
    if (!element || element->disposed() || element->listenerCount() > 0) return;
    forget(*element);
  });
}

void ProviderContainer::forget(const ProviderElementBase& element) {
  const ProviderBase* key = &element.provider();
  auto it = elements_.find(key);
  if (it == elements_.end() || it->second.get() != &element) return;
  auto held = it->second;
  elements_.erase(it);
  order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
  held->dispose();
}

void ProviderContainer::disposeAll() {
  while (!order_.empty()) {
    const ProviderBase* key = order_.back();
    order_.pop_back();
    auto it = elements_.find(key);
    if (it == elements_.end()) continue;
    auto held = it->second;
    elements_.erase(it);
    held->dispose();
  }
  elements_.clear();
}

}  // namespace kv
