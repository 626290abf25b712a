#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "presentation/services/snackbar_queue.h"

class QLabel;

namespace kv {

// The bar of one page (window): shows its queue's current message at the bottom, above the page
// and every dialog overlay.
class SnackbarHost : public QWidget {
  Q_OBJECT
 public:
  explicit SnackbarHost(QWidget* window);
  SnackbarQueue& queue() { return queue_; }
  // The message shown now, if any.
  std::optional<SnackbarMessage> shownMessage() const { return queue_.current(); }
  QLabel* label() const { return label_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void showCurrent();
  void place();

  SnackbarQueue queue_;
  QLabel* label_ = nullptr;
};

// Short red (error), green (success) and plain messages, 2 s each, queued per page.
class SnackbarService {
 public:
  static void showError(QWidget* context, const QString& message,
                        std::optional<SnackBarBehavior> behavior = std::nullopt);
  static void showSuccess(QWidget* context, const QString& message);
  // A plain (neutral) message for 2 s.
  static void showMessage(QWidget* context, const QString& message);
  // The host of the page that `context` belongs to, made on first use.
  static SnackbarHost* hostFor(QWidget* context);
};

}  // namespace kv
