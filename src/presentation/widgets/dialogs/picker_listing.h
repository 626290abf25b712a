#pragma once

#include <QWidget>

class QListWidget;
class QListWidgetItem;

namespace kv {

// The file picker's list box: the box around the listing's pages (spinner, error view, empty text,
// rows) and the keyboard's stop for them. It stays shown while the pages change, so the keyboard
// stays with the listing while a folder opens. Up, Down, Home, End, Page Up and Page Down move the
// current row; Enter reports it; Backspace and Alt+Up ask for the folder above; other keys go on
// to the dialog. While it has the keyboard the current row carries the focus mark (drawn by the
// rows' delegate, see marksRow), or the box itself when no rows are shown.
class PickerListing : public QWidget {
  Q_OBJECT
 public:
  explicit PickerListing(QWidget* parent);

  // The rows the keys move in: a page of the box.
  void setRows(QListWidget* rows);
  // The row the keys are on: the current row while the rows are shown, else none.
  QListWidgetItem* keyRow() const;
  // Makes `row` the current row and scrolls it into view.
  void setKeyRow(int row);
  // Whether the focus mark is on `row` now.
  bool marksRow(const QListWidgetItem* row) const;

 Q_SIGNALS:
  void rowActivated(QListWidgetItem* row);
  void upRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool rowsShown() const;
  void markChanged();

  QListWidget* rows_ = nullptr;
};

}  // namespace kv
