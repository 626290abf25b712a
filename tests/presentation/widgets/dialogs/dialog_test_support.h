/*
 * Helpers shared by the dialog tests: a recorder that collects the snack bar messages of a window,
 * and functions that turn a widget, a dialog's barrier or a dropdown entry into real mouse clicks.
 * The recorder hooks into the queue of the window's snack bar host, so it must exist before the
 * action whose message a test expects.
 */
#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"
#include "support/event_loop.h"

namespace kvtest {

// Every snack bar message of a window, in order, with its colour; each shown for one turn.
class SnackbarRecorder {
 public:
  struct Message {
    QString text;
    bool isError;
  };

  explicit SnackbarRecorder(QWidget* window) {
    auto& queue = kv::SnackbarService::hostFor(window)->queue();
    // The requested display time is dropped and each message ends on a later event loop turn, so
    // queued messages follow one another without real waiting.
    queue.setScheduler([](int, std::function<void()> done) { QTimer::singleShot(0, std::move(done)); });
    // The slot shares ownership of the list because the connection belongs to the queue and can
    // outlast this recorder. A replaced recorder's slot goes on filling its own old list.
    auto messages = messages_;
    QObject::connect(&queue, &kv::SnackbarQueue::currentChanged, &queue, [messages, &queue] {
      if (queue.current()) {
        messages->push_back({queue.current()->message, queue.current()->background == kv::argb(kv::colors::kErrorRed)});
      }
    });
  }
  const std::vector<Message>& messages() const { return *messages_; }
  std::vector<QString> texts() const {
    std::vector<QString> out;
    for (const auto& m : *messages_) out.push_back(m.text);
    return out;
  }
  bool waitFor(const QString& text, int timeoutMs = 10000) const {
    return waitUntil(
        [&] {
          for (const auto& m : *messages_) {
            if (m.text == text) return true;
          }
          return false;
        },
        timeoutMs);
  }

 private:
  std::shared_ptr<std::vector<Message>> messages_ = std::make_shared<std::vector<Message>>();
};

inline void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

// A click on a dialog's barrier, outside its panel.
inline void clickOutside(QWidget* dialog) { QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5)); }

// Opens a dropdown and clicks the item with `text`; false when it has no such item.
template <class T>
bool choose(kv::ThemedDropdown<T>* dropdown, const QString& text) {
  QTest::mouseClick(dropdown, Qt::LeftButton);
  // The rows are used straight away, so a menu that did not open gives false instead of a click on
  // nothing.
  if (!dropdown->isMenuOpen() || !dropdown->config().items) return false;
  const auto& items = *dropdown->config().items;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].child.text == text) {
      QTest::mouseClick(dropdown->menu()->row(static_cast<int>(i)), Qt::LeftButton);
      return true;
    }
  }
  return false;
}

}  // namespace kvtest
