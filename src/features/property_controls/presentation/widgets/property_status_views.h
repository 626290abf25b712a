#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace kv {

class SvgLoadingIndicator;

// What a property control shows instead of its row: a spinner, or a message in a box 60 high.
class PropertyStatusView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 60;

  explicit PropertyStatusView(QWidget* parent = nullptr);

  void showLoading();
  void showMessage(const QString& message);

  bool isLoadingShown() const;
  QString message() const;

 private:
  SvgLoadingIndicator* spinner_ = nullptr;
  QLabel* message_ = nullptr;
};

// A property's failure under its row: 4 above, 12 px Inter in orange. Hidden without a text.
class PropertyFailureLine : public QWidget {
  Q_OBJECT
 public:
  explicit PropertyFailureLine(QWidget* parent = nullptr);
  void setFailure(const QString& message);
  QString text() const;

 private:
  QLabel* label_ = nullptr;
};

}  // namespace kv
