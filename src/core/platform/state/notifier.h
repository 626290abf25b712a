#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <utility>

namespace kv {

// Base of every state holder: a QObject that signals `changed` after each published state.
class NotifierBase : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // False once the holder's provider was disposed; work that finishes later publishes nothing.
  bool mounted() const { return mounted_; }
  void markDisposed() { mounted_ = false; }

 Q_SIGNALS:
  void changed();

 private:
  bool mounted_ = true;
};

// A state holder with an immutable state value. setState publishes only when the new state
// differs from the current one; forceState publishes always.
template <class S>
class StateNotifier : public NotifierBase {
 public:
  using Listener = std::function<void(const S& previous, const S& next)>;

  explicit StateNotifier(S initial, QObject* parent = nullptr) : NotifierBase(parent), state_(std::move(initial)) {}

  const S& state() const { return state_; }

  // Returns an id for removeListener. The listener sees every published change.
  int listen(Listener listener) {
    int id = ++nextListenerId_;
    listeners_.emplace(id, std::move(listener));
    return id;
  }
  void removeListener(int id) { listeners_.erase(id); }

 protected:
  void setState(S next) {
    if (next == state_) return;
    forceState(std::move(next));
  }
  void forceState(S next) {
    if (!mounted()) return;
    S previous = std::move(state_);
    state_ = std::move(next);
    auto listeners = listeners_;
    for (auto& [id, listener] : listeners) listener(previous, state_);
    Q_EMIT changed();
  }

 private:
  S state_;
  std::map<int, Listener> listeners_;
  int nextListenerId_ = 0;
};

}  // namespace kv
