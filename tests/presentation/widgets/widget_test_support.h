/*
 * Gives widget tests a root provider container that lives as long as the scope object, and enter
 * and leave events sent straight to a widget without a real pointer.
 */
#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>
#include <memory>

#include "core/platform/state/provider.h"
#include "presentation/providers/theme_provider.h"

namespace kvtest {

// A root container of the test's own, so theme and browsers start fresh in every test.
class RootScope {
 public:
  RootScope() { kv::ProviderContainer::setRoot(container_.get()); }
  ~RootScope() {
    // The global root is cleared before the container is freed, so it never points to a destroyed
    // container.
    kv::ProviderContainer::setRoot(nullptr);
    container_.reset();
  }
  kv::ProviderContainer& container() { return *container_; }
  std::shared_ptr<kv::ThemeProvider> theme() { return container_->read(kv::themeProvider); }

 private:
  std::unique_ptr<kv::ProviderContainer> container_ = std::make_unique<kv::ProviderContainer>();
};

inline void hover(QWidget* widget) {
  // The widget's centre, which the event needs in widget, window and screen coordinates.
  const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  QEnterEvent event(local, widget->mapTo(widget->window(), local), widget->mapToGlobal(local));
  QApplication::sendEvent(widget, &event);
}

inline void unhover(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(widget, &event);
}

}  // namespace kvtest
