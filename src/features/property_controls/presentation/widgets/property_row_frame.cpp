/*
 * Stacks a status view, a control's rows and a failure line in one column and switches between
 * them. Derived controls add their rows first; each later update ends in showStatus or showRow,
 * which hide what the other one showed.
 */
#include "features/property_controls/presentation/widgets/property_row_frame.h"

#include <QVBoxLayout>

#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/widgets/property_status_views.h"

namespace kv {

PropertyRowFrame::PropertyRowFrame(QWidget* parent) : QWidget(parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  status_ = new PropertyStatusView(this);
  column_->addWidget(status_);
  failure_ = new PropertyFailureLine(this);
  column_->addWidget(failure_);
}

QString PropertyRowFrame::statusMessage() const { return status_->isHidden() ? QString() : status_->message(); }
bool PropertyRowFrame::isLoadingShown() const { return !status_->isHidden() && status_->isLoadingShown(); }
QString PropertyRowFrame::failureText() const { return failure_->text(); }

void PropertyRowFrame::addRow(QWidget* row) {
  rows_.push_back(row);
  // The failure line's index is looked up each time, so it stays last: the first row goes in at 1,
  // the second at 2.
  column_->insertWidget(column_->indexOf(failure_), row);
}

void PropertyRowFrame::showStatus(const QString& message) {
  for (QWidget* row : rows_) row->hide();
  failure_->setFailure({});
  if (message.isEmpty()) {
    status_->showLoading();
  } else {
    status_->showMessage(message);
  }
  status_->show();
}

void PropertyRowFrame::showRow(QWidget* row, const QString& failure) {
  status_->hide();
  // The other rows are hidden before `row` is shown, so two never take up room together.
  for (QWidget* other : rows_) {
    if (other != row) other->hide();
  }
  failure_->setFailure(failure);
  row->show();
}

bool PropertyRowFrame::showCameraStatus(const std::string& devicePath) {
  const SelectedCameraValue main = ProviderContainer::root().read(selectedCameraProvider)->state();
  // The order matters: while loading or failed there may be no value, which would read as no
  // camera, and devicePath() needs one.
  if (main.isLoading()) {
    showStatus({});
  } else if (main.hasError()) {
    showStatus("Camera error: " + QString::fromStdString(main.errorText()));
  } else if (!main.value()) {
    showStatus("No camera selected");
  } else if (main.value()->devicePath() != devicePath) {
    showStatus("Camera mismatch");
  } else {
    // Nothing is changed here; the caller goes on to show its own row.
    return false;
  }
  return true;
}

QString firstFailureMessage(std::initializer_list<const BasePropertyState*> states) {
  // The order of the list sets the priority, and its pointers must not be null.
  for (const BasePropertyState* state : states) {
    if (state->failure) return QString::fromStdString(state->failure->message());
  }
  return {};
}

}  // namespace kv
