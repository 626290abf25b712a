/*
 * Shows messages one after another: enqueue starts showNext only when nothing is shown, and
 * showNext schedules itself through the scheduler until an empty queue clears the current message.
 */
#include "presentation/services/snackbar_queue.h"

#include <QPointer>
#include <QTimer>

namespace kv {

SnackbarQueue::SnackbarQueue(QObject* parent) : QObject(parent) {
  scheduler_ = [this](int ms, std::function<void()> done) { QTimer::singleShot(ms, this, std::move(done)); };
}

void SnackbarQueue::enqueue(SnackbarMessage message) {
  pending_.push_back(std::move(message));
  if (!current_) showNext();
}

void SnackbarQueue::showNext() {
  if (pending_.empty()) {
    current_.reset();
    Q_EMIT currentChanged();
    return;
  }
  current_ = std::move(pending_.front());
  pending_.pop_front();
  const quint64 shown = ++generation_;
  QPointer<SnackbarQueue> self(this);
  Q_EMIT currentChanged();
  // A callback does nothing once a later message has been shown or the queue is destroyed.
  scheduler_(current_->durationMs, [self, shown] {
    if (self && self->generation_ == shown) self->showNext();
  });
}

}  // namespace kv
