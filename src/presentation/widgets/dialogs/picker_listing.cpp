#include "presentation/widgets/dialogs/picker_listing.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>

#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/common/focus_mark.h"

namespace kv {

PickerListing::PickerListing(QWidget* parent) : QWidget(parent) {
  setObjectName("pickerListBox");
  // Tab reaches it; a click on a row leaves the keyboard where it was (the file name field).
  setFocusPolicy(Qt::TabFocus);
}

void PickerListing::setRows(QListWidget* rows) {
  rows_ = rows;
  connect(rows_, &QListWidget::currentRowChanged, this, [this] { markChanged(); });
}

bool PickerListing::rowsShown() const { return rows_ && rows_->isVisibleTo(this) && rows_->count() > 0; }

QListWidgetItem* PickerListing::keyRow() const { return rowsShown() ? rows_->currentItem() : nullptr; }

void PickerListing::setKeyRow(int row) {
  if (!rows_ || row < 0 || row >= rows_->count()) return;
  rows_->setCurrentRow(row);
  rows_->scrollToItem(rows_->item(row));
}

bool PickerListing::marksRow(const QListWidgetItem* row) const {
  return row && hasFocus() && rows_ && rows_->currentItem() == row;
}

void PickerListing::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if ((key == Qt::Key_Backspace && modifiers == Qt::NoModifier) ||
      (key == Qt::Key_Up && modifiers == Qt::AltModifier)) {
    Q_EMIT upRequested();
    return;
  }
  if (modifiers != Qt::NoModifier || !rowsShown()) {
    event->ignore();
    return;
  }
  const int count = rows_->count();
  const int current = rows_->currentRow();
  const int page = std::max(1, rows_->viewport()->height() / std::max(1, rows_->sizeHintForRow(0)) - 1);
  switch (key) {
    case Qt::Key_Up:
      setKeyRow(current < 0 ? 0 : std::max(0, current - 1));
      return;
    case Qt::Key_Down:
      setKeyRow(std::min(count - 1, current + 1));
      return;
    case Qt::Key_Home:
      setKeyRow(0);
      return;
    case Qt::Key_End:
      setKeyRow(count - 1);
      return;
    case Qt::Key_PageUp:
      setKeyRow(std::max(0, current - page));
      return;
    case Qt::Key_PageDown:
      setKeyRow(std::min(count - 1, std::max(0, current) + page));
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (QListWidgetItem* row = keyRow()) {
        if (event->isAutoRepeat()) return;  // a held Enter opens one folder
        Q_EMIT rowActivated(row);
        return;
      }
      break;
    default:
      break;
  }
  event->ignore();
}

void PickerListing::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (rows_ && rows_->count() > 0 && !rows_->currentItem()) setKeyRow(0);
  markChanged();
}

void PickerListing::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  markChanged();
}

void PickerListing::markChanged() {
  update();
  if (rows_) rows_->viewport()->update();
}

void PickerListing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);  // the style sheet's border
  if (hasFocus() && !rowsShown()) {
    const QRectF inside = QRectF(rect()).adjusted(2, 2, -2, -2);  // within the 2 px border
    focus_mark::paint(painter, inside, argb(colors::kItemText));
  }
}

}  // namespace kv
