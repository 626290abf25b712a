#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

namespace kv {

// Floating: a detached bar above the bottom edge; fixed: attached to the bottom edge.
enum class SnackBarBehavior { fixed, floating };

struct SnackbarMessage {
  QString message;
  QColor background;
  std::optional<SnackBarBehavior> behavior;
  int durationMs = 2000;
  bool operator==(const SnackbarMessage&) const = default;
};

// The messages of one page: shown one at a time in the order asked for, each for its duration.
class SnackbarQueue : public QObject {
  Q_OBJECT
 public:
  // Runs `done` after `ms` milliseconds; tests hand in their own to step time.
  using Scheduler = std::function<void(int ms, std::function<void()> done)>;

  explicit SnackbarQueue(QObject* parent = nullptr);
  void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

  void enqueue(SnackbarMessage message);
  // The bar shown now, if any.
  const std::optional<SnackbarMessage>& current() const { return current_; }
  int pendingCount() const { return static_cast<int>(pending_.size()); }

 Q_SIGNALS:
  void currentChanged();

 private:
  void showNext();

  Scheduler scheduler_;
  std::deque<SnackbarMessage> pending_;
  std::optional<SnackbarMessage> current_;
  quint64 generation_ = 0;
};

}  // namespace kv
