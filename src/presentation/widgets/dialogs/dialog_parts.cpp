/*
 * Supplies shared pieces of the camera dialogs: a red error box, a path entry with a browse
 * button, and a card with a radio mark. The path entry and the card keep the last theme from
 * bindTheme(), and a change of focus, enabling or selection stores its value first and then
 * derives the look again. Browsing is a coroutine that finds a start folder off the UI thread,
 * then awaits the picker, holding the field only through a QPointer. The card reports a click or
 * key through chosen() and leaves its own state alone until setSelected() is called.
 */
#include "presentation/widgets/dialogs/dialog_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/platform/bounded_file_work.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/focus_mark.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/dialogs/file_picker_dialog.h"
#include "presentation/widgets/dialogs/overlay_dialog.h"

namespace kv {

namespace {

// Writes alpha as a fraction with three decimals: opaque red becomes "rgba(255, 0, 0, 1.000)".
QString cssColor(const QColor& c) {
  return QString("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// Mixes channel by channel, alpha included. t = 0 gives a and t = 1 gives b; at t = 0.5 a channel
// going from 0.2 to 0.6 is 0.4.
QColor blendColors(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The radio mark of an option card: an orange ring and dot when selected.
class RadioMark : public QWidget {
 public:
  explicit RadioMark(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }
  // A plain field, so writing it repaints nothing; applyLabel() calls update() on the mark
  // afterwards.
  bool selected = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = selected ? argb(colors::kAccentOrange) : argb(colors::kItemText);
    painter.setPen(QPen(color, 2));
    // The 2 px pen is centred on the path, so an inset of 1 keeps the whole ring inside the 20 px
    // widget.
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (selected) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      // An inset of 5 leaves a 10 px dot, with 3 px of space between it and the inner edge of the
      // ring.
      painter.drawEllipse(QRectF(rect()).adjusted(5, 5, -5, -5));
    }
  }
};

}  // namespace

QString AddCameraDialogConstants::getCameraSelectionErrorMessage(const QString& error) {
  return QString("Failed to select camera") + ": " + error;
}

ErrorMessageSection::ErrorMessageSection(std::optional<QString> errorMessage, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  box_ = new QWidget(this);
  box_->setObjectName("errorMessageBox");
  box_->setAttribute(Qt::WA_StyledBackground);
  // The rule is tied to the object name, since a bare QWidget rule would also match the icon and
  // the label inside and draw the border around them.
  box_->setStyleSheet(QString("QWidget#errorMessageBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                          .arg(cssColor(withOpacity(argb(colors::kErrorRed), 0.1)), cssColor(argb(colors::kErrorRed))));
  auto* row = new QHBoxLayout(box_);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  row->addWidget(new SvgIcon("error_outline", argb(colors::kErrorRed), QSizeF(16, 16), box_), 0, Qt::AlignTop);
  label_ = new QLabel(box_);
  label_->setWordWrap(true);
  label_->setFont(interFont(14, 400));
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, argb(colors::kErrorRed));
  label_->setPalette(palette);
  row->addWidget(label_, 1);
  column->addWidget(box_);
  spacer_ = new QWidget(this);
  spacer_->setFixedHeight(33);
  column->addWidget(spacer_);
  setErrorMessage(std::move(errorMessage));
}

// Presence decides, not content: an empty string still shows the box, and only nullopt hides it.
// The spacer follows the box, so a dialog without an error gives up no height.
void ErrorMessageSection::setErrorMessage(std::optional<QString> errorMessage) {
  message_ = std::move(errorMessage);
  label_->setText(message_.value_or(QString()));
  box_->setVisible(message_.has_value());
  spacer_->setVisible(message_.has_value());
}

FileSelectorField::FileSelectorField(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  browse_ = ButtonFactory::createThemedTextButton(nullptr, "Browse...", ButtonFactory::TextOptions{.height = 35}, this);
  row->addWidget(browse_);
  field_ = new QLineEdit(config_.initialPath.value_or(QString()));
  field_->setPlaceholderText(config_.hintText);
  frame_ = new FieldFrame(field_, this);
  frame_->setFixedHeight(35);
  // With a width the frame is fixed and the stretch takes the rest of the row; fractions are cut,
  // so 250.7 becomes 250. Without one the frame fills the row.
  if (config_.width) {
    frame_->setFixedWidth(static_cast<int>(*config_.width));
    row->addWidget(frame_);
    row->addStretch();
  } else {
    row->addWidget(frame_, 1);
  }
  // textEdited fires for the user's edits but not for setText(), so setInitialPath() does not echo
  // back to the owner, and browseTask() has to report its pick itself.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!config_.onChanged) return;
    const QString trimmed = text.trimmed();
    // The owner gets the trimmed path, and nullopt for blanks alone; the field itself keeps what
    // was typed.
    config_.onChanged(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
  });
  connect(frame_, &FieldFrame::focusChanged, this, [this](bool focused) {
    focused_ = focused;
    applyLook();
  });
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    applyLook();
  });
}

QString FileSelectorField::text() const { return field_->text(); }

// Derives the whole look from the theme, the enabled flag and the focus flag, so any change to one
// of them must be followed by this call.
void FileSelectorField::applyLook() {
  const bool enabled = config_.enabled;
  browse_->setOnPressed(enabled ? std::function<void()>([this] { browse(); }) : std::function<void()>());
  field_->setReadOnly(!enabled);
  // A read-only line edit would still take focus, so a disabled field is also taken out of
  // clicking and tabbing.
  field_->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
  const TextStyle style = control_colors::fileSelectorTextStyle(theme_, enabled);
  field_->setFont(style.font());
  field_->setStyleSheet(QString("QLineEdit { border: none; padding: 0 12px; background: transparent; color: %1; }")
                            .arg(cssColor(style.color)));
  // The style sheet rule names only the text colour; the hint's colour is set through the palette.
  QPalette palette = field_->palette();
  palette.setColor(QPalette::PlaceholderText, argb(colors::kDisabled));
  field_->setPalette(palette);
  const auto border = control_colors::fileSelectorBorder(theme_, enabled, focused_);
  frame_->setBorder(border.width, border.color);
}

void FileSelectorField::setEnabledField(bool enabled) {
  if (config_.enabled == enabled) return;
  config_.enabled = enabled;
  applyLook();
}

// Compares with the last initial path, not with the text, so a rebuild keeps what the user typed.
// With "/a" given and "/b" typed, another "/a" changes nothing, while "/c" replaces the text and
// nullopt clears it.
void FileSelectorField::setInitialPath(std::optional<QString> initialPath) {
  if (initialPath == config_.initialPath) return;
  config_.initialPath = std::move(initialPath);
  const QString wanted = config_.initialPath.value_or(QString());
  // setText() moves the cursor to the end and drops the undo history, so an equal text is left
  // alone.
  if (field_->text() != wanted) field_->setText(wanted);
}

void FileSelectorField::browse() {
  if (!config_.enabled || findingStart_) return;
  // A QCoro task starts at once and runs on after the returned object is dropped, so nothing needs
  // to hold it.
  browseTask(QPointer<FileSelectorField>(this), config_.allowedExtensions, config_.dialogTitle, field_->text());
}

// Static, with its arguments taken by value, so they live in the coroutine's own frame. The field
// can be deleted during either wait, and self is tested after both.
QCoro::Task<> FileSelectorField::browseTask(QPointer<FileSelectorField> self, std::vector<QString> extensions,
                                            QString title, QString text) {
  try {
    // The start folder is looked for on a pool thread: the text may name a file system that does
    // not answer, and then the picker starts in the home folder.
    self->findingStart_ = true;
    auto looking = runFileWork(text, [text] { return file_picker_rules::browseStartFolder(text); });
    const FileWorkResult<QString> found = co_await std::move(looking);
    if (!self) co_return;
    self->findingStart_ = false;
    // The home folder is the default; a failed search leaves it in place.
    std::optional<QString> folder = file_picker_rules::homeFolder();
    if (found.isRight()) folder = found.rightValue();
    std::optional<std::vector<QString>> list = extensions;
    std::optional<QString> chosen = co_await FilePickerDialogFactory::showFilePicker(self, list, title, folder);
    // A cancelled picker or an empty path leaves text and owner untouched.
    if (!self || !chosen || chosen->isEmpty()) co_return;
    self->field_->setText(*chosen);
    if (self->config_.onChanged) self->config_.onChanged(chosen);
  } catch (...) {
    // A failing browse leaves the field as it was.
  }
}

// progress_ starts at its final value, so a card created as selected shows its full look without
// animating.
RadioOptionCardBase::RadioOptionCardBase(QString label, bool selected, QWidget* child, QWidget* parent)
    : QWidget(parent), selected_(selected), progress_(selected ? 1.0 : 0.0) {
  setFocusPolicy(Qt::TabFocus);
  animation_.setDuration(150);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    progress_ = value.toDouble();
    update();
  });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);  // the card's vertical margin
  column->setSpacing(0);
  row_ = new QWidget(this);
  row_->setCursor(Qt::PointingHandCursor);
  // Only the row is watched, so clicks on the content below it do not choose the card.
  row_->installEventFilter(this);
  auto* rowLayout = new QHBoxLayout(row_);
  rowLayout->setContentsMargins(12, 12, 12, 12);  // 8 px padding inside the card's border
  rowLayout->setSpacing(8);
  mark_ = new RadioMark(row_);
  rowLayout->addWidget(mark_);
  label_ = new QLabel(std::move(label), row_);
  label_->setFont(interFont(17, 700));
  rowLayout->addWidget(label_, 1);
  column->addWidget(row_);
  if (child) {
    auto* holder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(54, 0, 12, 12);
    // Reparenting hands the child to the card, which deletes it along with itself.
    child->setParent(holder);
    holderLayout->addWidget(child);
    column->addWidget(holder);
  }
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    applyLabel();
    update();
  });
}

control_colors::OptionCardLook RadioOptionCardBase::look() const {
  return control_colors::radioOptionCardLook(theme_, selected_);
}

// The label and mark switch at once; only the border fades. The animation starts from the current
// progress_, so a reversal does not jump: deselected at 0.4, it runs from 0.4 to 0.
void RadioOptionCardBase::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  applyLabel();
  animation_.stop();
  animation_.setStartValue(progress_);
  animation_.setEndValue(selected ? 1.0 : 0.0);
  animation_.start();
}

void RadioOptionCardBase::applyLabel() {
  // The mark is stored as a plain QWidget because its class is local to this source; the cast
  // holds as the constructor puts nothing else there.
  static_cast<RadioMark*>(mark_)->selected = selected_;
  mark_->update();
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, look().label);
  label_->setPalette(palette);
}

// A choice needs the left button released inside the row, so dragging off before letting go
// cancels it. Returning true stops the event there.
bool RadioOptionCardBase::eventFilter(QObject* watched, QEvent* event) {
  if (watched == row_ && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && row_->rect().contains(mouse->position().toPoint())) {
      chosen();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void RadioOptionCardBase::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    // A held key chooses once; its repeats are still accepted, so they do not travel on to the
    // parent.
    if (!event->isAutoRepeat()) chosen();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Blends the unselected and selected looks by progress_, not by selected_, which has already
// flipped when the fade begins.
void RadioOptionCardBase::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto off = control_colors::radioOptionCardLook(theme_, false);
  const auto on = control_colors::radioOptionCardLook(theme_, true);
  const double width = off.borderWidth + (on.borderWidth - off.borderWidth) * progress_;
  const QColor color = blendColors(off.border, on.border, progress_);
  // Cuts off the 4 px that the layout keeps as margin above and below.
  const QRectF box = QRectF(rect()).adjusted(0, 4, 0, -4);
  const double half = width / 2;
  painter.setPen(QPen(color, width));
  painter.setBrush(Qt::NoBrush);
  // Half the pen width is taken off each side, so the stroke stays inside the box: a 2 px border
  // moves in by 1.
  painter.drawRoundedRect(box.adjusted(half, half, -half, -half), 8, 8);
  // The focus mark follows the row, not the card, so it leaves out any child content.
  if (hasFocus()) focus_mark::paint(painter, QRectF(row_->geometry()).adjusted(2, 2, -2, -2), theme_.primaryColor);
}

}  // namespace kv
