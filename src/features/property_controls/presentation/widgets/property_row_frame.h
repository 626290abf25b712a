#pragma once

#include <QString>
#include <QWidget>
#include <initializer_list>
#include <string>
#include <vector>

class QVBoxLayout;

namespace kv {

class PropertyFailureLine;
class PropertyStatusView;
struct BasePropertyState;

// A property control's column: the status view (a spinner or a message) in place of its rows, the
// rows, and the failure line under them. Only one of the status and the rows shows at a time.
class PropertyRowFrame : public QWidget {
  Q_OBJECT
 public:
  // The message shown instead of the rows, or empty while a row (or the spinner) shows.
  QString statusMessage() const;
  bool isLoadingShown() const;
  QString failureText() const;

 protected:
  explicit PropertyRowFrame(QWidget* parent = nullptr);

  // Puts `row` under the rows added before it, above the failure line.
  void addRow(QWidget* row);
  // Hides the rows and the failure; an empty message shows the spinner.
  void showStatus(const QString& message);
  // Shows only `row`, with `failure` under it (none when empty).
  void showRow(QWidget* row, const QString& failure);
  // Shows why the main camera is not the ready camera at `devicePath`; false when it is.
  bool showCameraStatus(const std::string& devicePath);

 private:
  QVBoxLayout* column_ = nullptr;
  PropertyStatusView* status_ = nullptr;
  std::vector<QWidget*> rows_;
  PropertyFailureLine* failure_ = nullptr;
};

// The message of the first failed state, or empty when none failed.
QString firstFailureMessage(std::initializer_list<const BasePropertyState*> states);

}  // namespace kv
