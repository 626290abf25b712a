/*
 * Queues work in one shared state while the gate is held, and drains it on a later event-loop turn
 * after release() or the fallback timer. Work runs directly only when the gate is neither held nor
 * draining.
 */
#include "core/app_services/first_frame_gate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <utility>
#include <vector>

namespace kv::FirstFrameGate {

namespace {

struct Gate {
  bool held = false;
  // Set from release() until the drain ends, so new work cannot overtake queued work.
  bool flushing = false;
  std::vector<std::function<void()>> waiting;
  // Becomes null when the application object deletes its child timer.
  QPointer<QTimer> fallback;
};

Gate& gate() {
  static Gate state;
  return state;
}

}  // namespace

void hold(int fallbackMs) {
  gate().held = true;
  if (fallbackMs < 0) return;
  if (!gate().fallback) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, []() { release(); });
    gate().fallback = timer;
  }
  gate().fallback->start(fallbackMs);
}

void restartFallbackForTesting(int fallbackMs) {
  if (gate().held && gate().fallback && gate().fallback->isActive()) gate().fallback->start(fallbackMs);
}

void release() {
  if (gate().fallback) gate().fallback->stop();
  if (!gate().held) return;
  gate().held = false;
  if (gate().waiting.empty() || gate().flushing) return;
  gate().flushing = true;
  QTimer::singleShot(0, QCoreApplication::instance(), []() {
    // Work given while these run goes after them.
    while (!gate().held && !gate().waiting.empty()) {
      // Taken out first, because running work may call whenOpen and grow the vector being looped
      // over.
      auto waiting = std::exchange(gate().waiting, {});
      for (auto& work : waiting) work();
    }
    gate().flushing = false;
  });
}

bool isHeld() { return gate().held; }

void whenOpen(std::function<void()> work) {
  if (!work) return;
  if (gate().held || gate().flushing) {
    gate().waiting.push_back(std::move(work));
    return;
  }
  work();
}

}  // namespace kv::FirstFrameGate
