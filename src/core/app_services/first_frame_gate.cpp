#include "core/app_services/first_frame_gate.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>
#include <vector>

namespace kv::FirstFrameGate {

namespace {

struct Gate {
  bool held = false;
  bool flushing = false;
  std::vector<std::function<void()>> waiting;
};

Gate& gate() {
  static Gate state;
  return state;
}

}  // namespace

void hold() { gate().held = true; }

void release() {
  if (!gate().held) return;
  gate().held = false;
  if (gate().waiting.empty() || gate().flushing) return;
  gate().flushing = true;
  QTimer::singleShot(0, QCoreApplication::instance(), []() {
    // Work given while these run goes after them.
    while (!gate().held && !gate().waiting.empty()) {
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
