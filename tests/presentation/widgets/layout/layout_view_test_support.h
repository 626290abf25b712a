#pragma once

// A root scope with a layout holder over a fake window, and a drag executor that delivers the
// drag events of a scripted drag session to the widgets the test names.

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/app_services/window_service.h"
#include "presentation/controllers/main_camera_access.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/widgets/layout/section_drag.h"
#include "presentation/widgets/widget_test_support.h"

namespace kvtest {

class FakeWindowService : public kv::WindowServiceInterface {
 public:
  kv::WindowSize size{1920, 1080};
  QCoro::Task<> initialize() override { co_return; }
  QCoro::Task<kv::WindowSize> getCurrentSize() override { co_return size; }
  QCoro::Task<> ensureMinimumSize() override { co_return; }
  QCoro::Task<> startDragging() override { co_return; }
  QCoro::Task<bool> isMaximized() override { co_return false; }
  QCoro::Task<> maximize() override { co_return; }
  QCoro::Task<> unmaximize() override { co_return; }
  QCoro::Task<> minimize() override { co_return; }
  QCoro::Task<> close() override { co_return; }
};

// A root container whose layout holder uses the fake window; later work (the automatic wide
// switch) is held back until the test runs it.
class LayoutScope : public RootScope {
 public:
  explicit LayoutScope(kv::WindowSize size = {1920, 1080}) {  // coawait-ok: two doubles
    window->size = size;
    auto service = window;
    container().overrideProvider(kv::layoutProvider, [this, service](kv::Ref& ref) {
      kv::LayoutProvider::Scheduler scheduler{
          [this](std::function<void()> callback) { pending.push_back(std::move(callback)); },
          [this](int, std::function<void()> callback) { pending.push_back(std::move(callback)); }};
      return kv::createLayoutProvider(ref, service, scheduler);
    });
    // The panels see no main camera (no discovery starts).
    container().overrideProvider(kv::mainCameraAccessProvider, [](kv::Ref&) {
      kv::MainCameraAccess access;
      access.read = []() { return kv::MainCameraValue::data(std::nullopt); };
      access.listen = [](std::function<void()>) { return std::shared_ptr<void>(); };
      access.setFormat = [](int) -> QCoro::Task<> { co_return; };
      return access;
    });
  }
  std::shared_ptr<kv::LayoutProvider> layout() { return container().read(kv::layoutProvider); }
  std::shared_ptr<kv::DragController> drag() { return layout()->dragController(); }

  std::shared_ptr<FakeWindowService> window = std::make_shared<FakeWindowService>();
  std::vector<std::function<void()>> pending;
};

// One step of a scripted drag session: the widget under the pointer and the point in it.
struct DragStep {
  QWidget* target;
  QPointF position;
};

// Sends enter and move to `target` at `position`; true when the target accepted the drag.
inline bool dragOver(QWidget* target, const QMimeData* data, QPointF position) {
  QDragEnterEvent enter(position.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(position.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  return move.isAccepted();
}

inline void dragLeave(QWidget* target) {
  QDragLeaveEvent leave;
  QApplication::sendEvent(target, &leave);
}

// Sends a drop; true when accepted.
inline bool dropOn(QWidget* target, const QMimeData* data, QPointF position) {
  QDropEvent drop(position, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// Installs an executor for the test's life; `session` plays the drag and gives its result.
class ScriptedDrag {
 public:
  using Session = std::function<Qt::DropAction(QDrag& drag)>;
  explicit ScriptedDrag(Session session) {
    kv::setSectionDragExecutor([this, session](QDrag& drag) {
      ++runs;
      return session ? session(drag) : Qt::IgnoreAction;
    });
  }
  ~ScriptedDrag() { kv::setSectionDragExecutor(nullptr); }
  int runs = 0;
};

// Presses on `handle` and moves the pointer far enough to start a drag.
inline void dragHandle(QWidget* handle, QPoint from = QPoint(40, 27)) {
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(handle, from + QPoint(0, 30));
  QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 30));
}

}  // namespace kvtest
