#pragma once

#include <QObject>
#include <functional>

class QLineEdit;

namespace kv {

// The edit cycle of a numeric value box beside a slider. A click or a keystroke into the box starts
// an edit; Enter, the focus leaving the box or a click anywhere outside it applies the typed text,
// once per edit. Texts the row writes into the box itself (its value, a restore, a clamped value)
// are no edit: leaving the box afterwards applies nothing again.
class ValueBoxEdit : public QObject {
  Q_OBJECT
 public:
  // `apply` takes the box's typed text; `ended` runs after every end of an edit, applied or not
  // (the row shows its values again).
  ValueBoxEdit(QLineEdit* box, std::function<void()> apply, std::function<void()> ended);
  ~ValueBoxEdit() override;

  // A box that takes no input is read-only, takes no focus and ends any edit in it.
  void setAcceptsInput(bool accepts);
  bool acceptsInput() const { return acceptsInput_; }
  // While set, the row leaves the box's text to the user.
  bool isEditing() const { return editing_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finish();
  // While an edit runs, presses anywhere in the application are watched: a click on a widget that
  // takes no focus moves no focus out of the box.
  void setEditing(bool editing);
  bool isOutsideBox(QObject* watched) const;

  QLineEdit* box_;
  std::function<void()> apply_;
  std::function<void()> ended_;
  bool acceptsInput_ = false;
  bool editing_ = false;
  // The user changed the text since the edit began or was last applied.
  bool typed_ = false;
};

}  // namespace kv
