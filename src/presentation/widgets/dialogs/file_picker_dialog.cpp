/*
 * Shows a dialog in which the user picks a file, a folder or a save path, and hands the answer
 * back as an optional path, nullopt when nothing was chosen. A PickerBrowser puts one of two
 * navigation notifiers behind the same set of functions, so the dialog drives both alike. User
 * actions go out through the browser; the notifier's changed signal comes back to refresh(), which
 * derives the page, rows and button states from the current snapshot. Confirming first checks the
 * path with runFileWork, and finish() is reached only if no problem is found. finish() takes
 * effect once, closing the dialog before it resumes the awaiting caller.
 */
#include "presentation/widgets/dialogs/file_picker_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "core/platform/bounded_file_work.h"
#include "core/widgets/svg_helper.h"
#include "features/capture_tools/presentation/providers/directory_navigation_provider.h"
#include "features/capture_tools/presentation/providers/file_navigation_provider.h"
#include "presentation/models/picked_path_check.h"
#include "presentation/theme/control_colors.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/focus_mark.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/dialogs/picker_listing.h"

namespace kv {

namespace {

// Rows carry their data under these roles: the path and the directory flag are set when a row is
// made, while the selected flag is rewritten on each refresh().
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kIsDirectoryRole = Qt::UserRole + 2;
constexpr int kSelectedRole = Qt::UserRole + 3;
constexpr int kRowHeight = 56;  // 8 px padding above and below a 40 px icon

// Alpha is written as a fraction with three decimals, not as 0 to 255: an alpha of 128 becomes
// 0.502.
QString pickerCssColor(const QColor& c) {
  return QString("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// Paints one listed entry: icon, 16 px gap, name; the selected file on a tinted row in bold; the
// focus mark on the row the keys are on.
class PickerItemDelegate : public QStyledItemDelegate {
 public:
  // The delegate keeps pointers, not copies, so it paints with the theme and key row as they are
  // at that moment. A theme change therefore needs a repaint of the list but no new delegate. The
  // list is its parent and deletes it.
  PickerItemDelegate(const ThemeColors* theme, const PickerListing* listing, QListWidget* rows)
      : QStyledItemDelegate(rows), theme_(theme), listing_(listing), rows_(rows) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), kRowHeight};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = index.data(kSelectedRole).toBool();
    // The fill covers the whole row and has to come first, since icon, text and focus mark are
    // drawn over it.
    painter->fillRect(option.rect, control_colors::pickerRowFill(*theme_, selected));
    const QRect content = option.rect.adjusted(16, 8, -16, -8);
    QRectF iconRect(content.left(), content.top(), 40, 40);
    // A directory icon keeps its own size and is centred vertically, with 40 x 40 used when the
    // SVG reports no size. A file icon is scaled to 40 x 40 and tinted with the theme's primary
    // colour.
    if (index.data(kIsDirectoryRole).toBool()) {
      auto view = SvgHelper::loadSvg("directory");
      QSizeF own = view->preferredSize();
      if (own.isEmpty()) own = QSizeF(40, 40);
      iconRect = QRectF(content.left(), content.center().y() - own.height() / 2, own.width(), own.height());
      view->paint(*painter, iconRect);
    } else {
      SvgHelper::loadSvg("file", theme_->primaryColor, 40, 40)->paint(*painter, iconRect);
    }
    const QFont font = interFont(15, control_colors::pickerRowWeight(selected));
    painter->setFont(font);
    painter->setPen(argb(colors::kItemText));
    // The text starts after the icon's real width. In a row 600 px wide starting at 0, a 40 px
    // icon spans 16 to 56, so the text begins at 72 and has 583 - 72 = 511 px before it is elided.
    const int x = static_cast<int>(iconRect.right()) + 16;
    const QRect textRect(x, content.top(), content.right() - x, content.height());
    painter->drawText(
        textRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
    if (listing_->marksRow(rows_->item(index.row()))) {
      focus_mark::paint(*painter, QRectF(option.rect), argb(colors::kItemText));
    }
    painter->restore();
  }

 private:
  const ThemeColors* theme_;
  const PickerListing* listing_;
  const QListWidget* rows_;
};

// Adapts a file notifier to the browser's functions. The lambdas capture a raw pointer, which
// stays valid because keepAlive holds the shared pointer in the same browser; a lambda copied out
// on its own would not keep the notifier alive.
template <class N>
PickerBrowser fileBrowser(std::shared_ptr<N> notifier) {
  PickerBrowser browser;
  N* n = notifier.get();
  browser.snapshot = [n] {
    const auto& s = n->state();
    return file_picker_rules::BrowsingSnapshot{s.currentPath, s.isLoading, s.error.has_value(), s.selectedFilePath};
  };
  browser.items = [n] { return n->state().items; };
  browser.error = [n] { return n->state().error; };
  // Navigation is started as a task and not awaited here, so callers return before the listing is
  // known and learn of it through the changed signal.
  browser.navigateTo = [n](QString path) { spawn(n->navigateToDirectory(std::move(path))); };
  browser.navigateToNearest = [n](QString path) { spawn(n->navigateToNearestDirectory(std::move(path))); };
  browser.navigateUp = [n] { spawn(n->navigateUp()); };
  browser.refresh = [n] { spawn(n->refresh()); };
  browser.selectFile = [n](QString path) { n->selectFile(path); };
  browser.isAtRoot = [n] { return n->isAtRoot(); };
  browser.notifier = n;
  browser.keepAlive = notifier;
  return browser;
}

// The folder counterpart of fileBrowser(), with the same ownership rule. It lists directories only
// and has no selected file: the snapshot carries nullopt and selectFile does nothing, so the
// dialog can call either browser without asking which one it has.
PickerBrowser folderBrowser(std::shared_ptr<DirectoryNavigationNotifier> notifier) {
  PickerBrowser browser;
  auto* n = notifier.get();
  browser.snapshot = [n] {
    const auto& s = n->state();
    return file_picker_rules::BrowsingSnapshot{s.currentPath, s.isLoading, s.error.has_value(), std::nullopt};
  };
  browser.items = [n] { return n->state().directories; };
  browser.error = [n] { return n->state().error; };
  browser.navigateTo = [n](QString path) { spawn(n->navigateToDirectory(std::move(path))); };
  browser.navigateToNearest = [n](QString path) { spawn(n->navigateToNearestDirectory(std::move(path))); };
  browser.navigateUp = [n] { spawn(n->navigateUp()); };
  browser.refresh = [n] { spawn(n->refresh()); };
  browser.selectFile = [](QString) {};
  browser.isAtRoot = [n] { return n->isAtRoot(); };
  browser.notifier = n;
  browser.keepAlive = notifier;
  return browser;
}

}  // namespace

// Opening and saving a file both browse with the file notifier for the allowed extensions; only
// the directory mode uses the folder notifier.
PickerBrowser PickerBrowser::forConfig(const FilePickerDialogConfig& config) {
  auto& container = ProviderContainer::root();
  if (config.mode == FilePickerMode::selectDirectory) {
    return folderBrowser(container.read(directoryNavigationProvider));
  }
  return fileBrowser(container.read(fileNavigationProvider(config.allowedExtensions)));
}

// build() must run first, because applyTheme() and refresh() use the widgets it creates. The last
// refresh() shows the notifier's present state without waiting for a signal. A browser with no
// notifier is accepted, but then only the dialog's own actions cause a refresh.
UnifiedFilePickerDialog::UnifiedFilePickerDialog(FilePickerDialogConfig config, PickerBrowser browser, QWidget* context)
    : OverlayDialog(context, /*dismissOnBarrierClick=*/true), config_(std::move(config)), browser_(std::move(browser)) {
  setObjectName("unifiedFilePickerDialog");
  build();
  bindTheme(this, [this](const ThemeColors& theme) { applyTheme(theme); });
  if (browser_.notifier) connect(browser_.notifier, &NotifierBase::changed, this, [this] { refresh(); });
  refresh();
}

// A dialog deleted without an answer still completes with nullopt; otherwise a coroutine awaiting
// the result would stay suspended. After a normal finish() the completer is already done and is
// left alone.
UnifiedFilePickerDialog::~UnifiedFilePickerDialog() {
  if (!completion_.isCompleted()) completion_.complete(std::nullopt);
}

// Creates the widgets once. The file name widgets exist only in save mode and the extension line
// only when the config asks for it, so code that uses the file name field tests it for null first.
void UnifiedFilePickerDialog::build() {
  auto* frame = new QVBoxLayout(panel());
  frame->setContentsMargins(2, 2, 2, 2);  // the 2 px border
  frame->setSpacing(0);

  auto* titleRow = new QHBoxLayout();
  titleRow->setContentsMargins(33, 26, 33, 0);
  title_ = new QLabel(config_.title, panel());
  titleRow->addWidget(title_, 1);
  closeButton_ = ButtonFactory::createIconActionButton(
      FontIcon::close, [this] { finish(std::nullopt); },
      ButtonFactory::IconActionOptions{.iconSize = 40, .isBackgroundTransparent = true}, panel());
  titleRow->addWidget(closeButton_);
  frame->addLayout(titleRow);

  auto* contentBox = new QWidget(panel());
  auto* contentOuter = new QVBoxLayout(contentBox);
  contentOuter->setContentsMargins(33, 26, 33, 30);
  auto* content = new QWidget(contentBox);
  // The configured width and height apply to this inner area; title, margins, problem line and
  // buttons come on top of it.
  content->setFixedSize(static_cast<int>(config_.width), static_cast<int>(config_.height));
  contentOuter->addWidget(content);
  frame->addWidget(contentBox);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* folderRow = new QHBoxLayout();
  folderRow->setSpacing(8);
  folderBox_ = new QWidget(content);
  folderBox_->setObjectName("currentFolderBox");
  auto* folderLayout = new QHBoxLayout(folderBox_);
  folderLayout->setContentsMargins(10, 10, 10, 10);  // 2 px border + 8 px padding
  folderLabel_ = new ElidedLabel({}, AppTheme::contentStyle(), folderBox_);
  folderLayout->addWidget(folderLabel_);
  folderRow->addWidget(folderBox_, 1);
  upButton_ = ButtonFactory::createIconActionButton(
      FontIcon::arrowUpward, [this] { goUp(); },
      ButtonFactory::IconActionOptions{.iconSize = 40, .isBackgroundTransparent = true}, content);
  folderRow->addWidget(upButton_);
  column->addLayout(folderRow);
  column->addSpacing(16);

  if (config_.mode == FilePickerMode::saveFile) {
    fileNameLabel_ = new QLabel("File name:", content);
    applyTextStyle(fileNameLabel_, {15, 700, argb(colors::kText)});
    column->addWidget(fileNameLabel_);
    column->addSpacing(8);
    fileNameField_ = new QLineEdit(config_.defaultFileName.value_or(QString()));
    fileNameField_->setPlaceholderText("Enter file name");
    fileNameField_->setFont(interFont(15, 500));
    fileNameFrame_ = new FieldFrame(fileNameField_, content);
    column->addWidget(fileNameFrame_);
    column->addSpacing(16);
    // Typing changes whether the path can be confirmed, so each edit goes through refresh() to
    // update the confirm button.
    connect(fileNameField_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(fileNameFrame_, &FieldFrame::focusChanged, this, [this](bool focused) {
      const auto border = control_colors::fileNameFieldBorder(theme_, focused);
      fileNameFrame_->setBorder(border.width, border.color);
    });
  }

  if (config_.showsExtensionInfo()) {
    extensionInfo_ = new QLabel(file_picker_rules::extensionInfoText(config_), content);
    applyTextStyle(extensionInfo_, {12, 500, withOpacity(argb(colors::kText), 0.7)});
    column->addWidget(extensionInfo_);
    column->addSpacing(8);
  }

  listing_ = new PickerListing(content);
  auto* listLayout = new QVBoxLayout(listing_);
  listLayout->setContentsMargins(2, 2, 2, 2);
  // The order in which pages are added fixes their indexes: 0 loading, 1 error, 2 empty, 3 items.
  // refresh() and listPage() use these numbers, so a page inserted or moved here needs the same
  // change in both.
  pages_ = new QStackedWidget(listing_);
  listLayout->addWidget(pages_);
  column->addWidget(listing_, 1);

  // Loading.
  auto* loadingPage = new QWidget(pages_);
  auto* loadingLayout = new QVBoxLayout(loadingPage);
  loadingLayout->addWidget(new SvgLoadingIndicator(loadingPage), 0, Qt::AlignCenter);
  pages_->addWidget(loadingPage);

  // Error.
  auto* errorPage = new QWidget(pages_);
  auto* errorLayout = new QVBoxLayout(errorPage);
  errorLayout->addStretch();
  errorLayout->addWidget(new SvgIcon("error_outline", argb(colors::kErrorRed), QSizeF(40, 40), errorPage), 0,
                         Qt::AlignHCenter);
  errorLayout->addSpacing(8);
  errorLabel_ = new QLabel(errorPage);
  errorLabel_->setAlignment(Qt::AlignCenter);
  errorLabel_->setWordWrap(true);
  applyTextStyle(errorLabel_, AppTheme::contentStyle().withColor(argb(colors::kErrorRed)));
  errorLayout->addWidget(errorLabel_);
  errorLayout->addSpacing(16);
  retryButton_ = ButtonFactory::createMediumThemedTextButton([this] { browser_.refresh(); }, "Retry", errorPage);
  errorLayout->addWidget(retryButton_, 0, Qt::AlignHCenter);
  errorLayout->addStretch();
  pages_->addWidget(errorPage);

  // Empty.
  emptyLabel_ = new QLabel(file_picker_rules::emptyListText(config_.mode), pages_);
  emptyLabel_->setAlignment(Qt::AlignCenter);
  applyTextStyle(emptyLabel_, AppTheme::contentStyle());
  pages_->addWidget(emptyLabel_);

  // Items: painted lazily by the view as they scroll in.
  list_ = new QListWidget(pages_);
  list_->setFrameShape(QFrame::NoFrame);
  // The view's own selection is off because the selected file comes from the browser's state and
  // is painted from kSelectedRole. It takes no focus either: the surrounding listing_ gets the
  // keyboard focus.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setUniformItemSizes(true);
  list_->setItemDelegate(new PickerItemDelegate(&theme_, listing_, list_));
  list_->setMouseTracking(true);
  connect(list_, &QListWidget::itemClicked, this, &UnifiedFilePickerDialog::onItemClicked);
  pages_->addWidget(list_);
  listing_->setRows(list_);
  connect(listing_, &PickerListing::rowActivated, this, &UnifiedFilePickerDialog::onRowActivated);
  connect(listing_, &PickerListing::upRequested, this, &UnifiedFilePickerDialog::goUp);

  // This line sits outside the fixed-size content area, so showing it makes the panel taller
  // instead of shrinking the list. It stays hidden until a picked path is refused.
  problemLabel_ = new QLabel(panel());
  problemLabel_->setObjectName("pickerProblem");
  problemLabel_->setWordWrap(true);
  problemLabel_->setContentsMargins(33, 0, 33, 12);
  applyTextStyle(problemLabel_, AppTheme::contentStyle().withColor(argb(colors::kErrorRed)));
  problemLabel_->hide();
  frame->addWidget(problemLabel_);

  auto* actions = new QHBoxLayout();
  actions->setContentsMargins(0, 0, 33, 30);
  actions->setSpacing(8);
  actions->addStretch();
  cancelButton_ = ButtonFactory::createMediumThemedTextButton([this] { finish(std::nullopt); }, "Cancel", panel());
  actions->addWidget(cancelButton_);
  // The button starts without a handler, which counts as disabled; refresh() gives it one as soon
  // as the state allows confirming.
  confirmButton_ =
      ButtonFactory::createMediumThemedTextButton(nullptr, file_picker_rules::confirmLabel(config_.mode), panel());
  actions->addWidget(confirmButton_);
  frame->addLayout(actions);
  setCancelButton(cancelButton_);
  setMainButton(confirmButton_);
}

void UnifiedFilePickerDialog::applyTheme(const ThemeColors& theme) {
  // Stored before anything else, since the row delegate and the field's focus handler read theme_
  // later, outside this call.
  theme_ = theme;
  panel()->setStyleSheet(QString("QWidget#overlayDialogPanel { background: %1; border: 2px solid %2; }"
                                 "QWidget#currentFolderBox, QWidget#pickerListBox { border: 2px solid %3; }"
                                 "QListWidget { background: transparent; }")
                             .arg(pickerCssColor(argb(0xFFECE6F0)), pickerCssColor(theme.hoverColor),
                                  pickerCssColor(argb(colors::kBorderGrey))));
  // A plain QWidget needs this attribute to paint the background and border given to it by a style
  // sheet.
  panel()->setAttribute(Qt::WA_StyledBackground);
  folderBox_->setAttribute(Qt::WA_StyledBackground);
  title_->setFont(interFont(24, 700));
  QPalette palette = title_->palette();
  palette.setColor(QPalette::WindowText, theme.primaryColor);
  title_->setPalette(palette);
  closeButton_->setIconColor(theme.primaryColor);
  upButton_->setIconColor(theme.primaryColor);
  folderLabel_->setTextStyle(AppTheme::contentStyle().withColor(theme.hoverColor));
  if (fileNameField_) {
    fileNameField_->setStyleSheet(
        QString("QLineEdit { border: none; padding: 8px; background: transparent; color: %1; }")
            .arg(pickerCssColor(argb(colors::kItemText))));
    QPalette fieldPalette = fileNameField_->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, withOpacity(argb(colors::kText), 0.5));
    fileNameField_->setPalette(fieldPalette);
    // The border depends on both theme and focus. A theme change sends no focusChanged, so it is
    // worked out again here for the current focus.
    const auto border = control_colors::fileNameFieldBorder(theme, fileNameField_->hasFocus());
    fileNameFrame_->setBorder(border.width, border.color);
  }
  // The rows take their colours from theme_ while painting, so they keep the old ones until the
  // viewport is repainted.
  list_->viewport()->update();
}

// Names the visible page by its index, in the order in which build() added the pages.
QString UnifiedFilePickerDialog::listPage() const {
  switch (pages_->currentIndex()) {
    case 0:
      return "loading";
    case 1:
      return "error";
    case 2:
      return "empty";
    default:
      return "items";
  }
}

bool UnifiedFilePickerDialog::isConfirmEnabled() const { return confirmButton_->isButtonEnabled(); }

// Brings the widgets in line with the browser's snapshot. It can be called at any time and
// repeatedly: unchanged rows and an unchanged confirm button are left as they are.
void UnifiedFilePickerDialog::refresh() {
  const auto snapshot = browser_.snapshot();
  // A refusal belongs to the folder it was shown in. Reloading that folder keeps the text; moving
  // to another one hides it.
  if (!problemLabel_->isHidden() && snapshot.currentPath != problemFolder_) problemLabel_->hide();
  folderLabel_->setText(file_picker_rules::currentFolderText(snapshot.currentPath));
  // goUp() asks this button whether it may act, so the condition also governs the keyboard ways of
  // going up.
  upButton_->setIsDisabled(snapshot.isLoading || snapshot.currentPath.isEmpty() || browser_.isAtRoot());

  const auto items = browser_.items();
  // The order of the tests decides: loading hides an earlier error, and an error wins over an
  // empty list, so a failed listing is not shown as an empty folder.
  if (snapshot.isLoading) {
    pages_->setCurrentIndex(0);
  } else if (auto error = browser_.error()) {
    errorLabel_->setText("Error: " + *error);
    pages_->setCurrentIndex(1);
  } else if (items.empty()) {
    pages_->setCurrentIndex(2);
  } else {
    pages_->setCurrentIndex(3);
  }

  const bool fileMode = config_.mode != FilePickerMode::selectDirectory;
  // Rebuild the rows only when the listing changed; the selection mark is updated in place.
  bool same = list_->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < list_->count(); ++i) {
    same = list_->item(i)->data(kPathRole).toString() == items[static_cast<size_t>(i)].path &&
           list_->item(i)->data(kIsDirectoryRole).toBool() == items[static_cast<size_t>(i)].isDirectory;
  }
  if (!same) {
    list_->clear();
    int keyRow = 0;  // the folder just left, after going up; else the first row
    for (const auto& item : items) {
      // The count is read before the row is added, so it equals the index the row will get. After
      // leaving /a/b, with /a listing x and then b, the count is 1 when b is reached and the key
      // row becomes 1.
      if (item.path == leftFolder_) keyRow = list_->count();
      // Passing the list to the constructor appends the row and gives the list ownership; clear()
      // deletes it again.
      auto* row = new QListWidgetItem(item.name, list_);
      row->setData(kPathRole, item.path);
      row->setData(kIsDirectoryRole, item.isDirectory);
    }
    listing_->setKeyRow(keyRow);
    // An empty listing keeps leftFolder_, so if the rows vanish while the parent loads, the folder
    // is still remembered when its entries arrive.
    if (!items.empty()) leftFolder_.clear();
  }
  for (int i = 0; i < list_->count(); ++i) {
    auto* row = list_->item(i);
    // Runs for kept rows too, as the selection can change without the listing changing. With no
    // selected file the comparison is false for each row, and in directory mode no row is marked.
    row->setData(kSelectedRole, fileMode && snapshot.selectedFilePath == row->data(kPathRole).toString());
  }

  const QString name = fileNameField_ ? fileNameField_->text() : QString();
  // A running check blocks confirming whatever the snapshot and the name say, so a second press
  // cannot start another check.
  const bool canConfirm = !checking_ && file_picker_rules::canConfirm(config_.mode, snapshot, name);
  // Having a handler is what enables the button, so it is set or cleared only when the answer
  // differs from the present state.
  if (canConfirm != confirmButton_->isButtonEnabled()) {
    confirmButton_->setOnPressed(canConfirm ? std::function<void()>([this] { confirm(); }) : std::function<void()>());
  }
}

// Works out the path from the folder, selection and typed name at the moment of the press. Later
// changes do not affect the path being checked. Without a usable path, or while a check runs,
// nothing happens.
void UnifiedFilePickerDialog::confirm() {
  if (checking_ || finished_) return;
  const QString typed = fileNameField_ ? fileNameField_->text() : QString();
  std::optional<QString> path = file_picker_rules::result(config_.mode, browser_.snapshot(), typed);
  if (!path) return;
  checking_ = true;
  // checking_ is already true here, so this call disables the confirm button before the check
  // starts.
  refresh();
  spawn(checkAndFinish(QPointer<UnifiedFilePickerDialog>(this), *path));
}

// Static with a QPointer because the dialog can be closed or deleted while the check runs. The
// mode is copied before the wait, and the work captures only values, so it does not touch the
// dialog.
QCoro::Task<> UnifiedFilePickerDialog::checkAndFinish(QPointer<UnifiedFilePickerDialog> self, QString path) {
  const FilePickerMode mode = self->config_.mode;
  auto checking = runFileWork(path, [mode, path] { return pickedPathProblem(mode, path); });
  const FileWorkResult<std::optional<QString>> checked = co_await std::move(checking);
  // The user may have cancelled in the meantime; the answer has then been given and the check's
  // result is dropped.
  if (!self || self->finished_) co_return;
  self->checking_ = false;
  // A check that does not end in time refuses the path with the time-out.
  std::optional<QString> problem;
  // Left means the check itself did not complete, and its message becomes the problem. Right holds
  // the check's own verdict: nullopt for an acceptable path, otherwise the text to show.
  if (checked.isLeft()) {
    problem = QString::fromStdString(checked.leftValue().message());
  } else {
    problem = checked.rightValue();
  }
  if (!problem) {
    // finish() may lead to the dialog being deleted, so the coroutine returns right after it
    // without using self.
    self->finish(path);
    co_return;
  }
  self->showProblem(*problem);
}

// Keeps the dialog open after a refused path so the user can choose again. The folder is noted
// before the refreshes below, as refresh() would otherwise compare with an old folder and hide the
// text at once.
void UnifiedFilePickerDialog::showProblem(const QString& problem) {
  problemFolder_ = browser_.snapshot().currentPath;
  problemLabel_->setText(problem);
  problemLabel_->show();
  // The added line changes the panel's height, so it is centred again.
  centrePanel();
  // The listing shows what is there now: a vanished folder turns into the error view.
  browser_.refresh();
  // Needed even though the browser reloads: checking_ was just cleared, and this call re-enables
  // the confirm button if the state permits.
  refresh();
}

// Shared by the up button, Alt+Up and the listing's request. The keys bypass the button, so its
// state is tested here. Going up also cancels a pending jump to the initial folder and remembers
// the folder being left, so that the key row can land on it.
void UnifiedFilePickerDialog::goUp() {
  if (!upButton_->isClickable()) return;
  initialPending_ = false;
  leftFolder_ = browser_.snapshot().currentPath;
  browser_.navigateUp();
}

void UnifiedFilePickerDialog::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is masked out because arrow keys can carry it. Alt+Up matches with or without
  // the flag, while Ctrl+Alt+Up goes on to the base class.
  if (event->key() == Qt::Key_Up && (event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
    event->accept();
    goUp();
    return;
  }
  OverlayDialog::keyPressEvent(event);
}

void UnifiedFilePickerDialog::onRowActivated(QListWidgetItem* item) {
  // Enter on a file to open selects it and presses Select; elsewhere it is a tap.
  if (item->data(kIsDirectoryRole).toBool() || config_.mode != FilePickerMode::selectFile) {
    onItemClicked(item);
    return;
  }
  browser_.selectFile(item->data(kPathRole).toString());
  // The button is asked after the selection is made, so Enter does not confirm while a check is
  // running or when the state does not allow it.
  if (confirmButton_->isButtonEnabled()) confirmButton_->click();
}

// A folder is entered in each mode. A file is selected only when opening a file; in save mode a
// click on one changes nothing, and the typed name is kept.
void UnifiedFilePickerDialog::onItemClicked(QListWidgetItem* item) {
  const QString path = item->data(kPathRole).toString();
  if (item->data(kIsDirectoryRole).toBool()) {
    initialPending_ = false;  // the user's own navigation wins over the initial folder
    browser_.navigateTo(path);
  } else if (config_.mode == FilePickerMode::selectFile) {
    browser_.selectFile(path);
  }
}

void UnifiedFilePickerDialog::show() {
  open();
  // The keys start where the answer is given: the file name, else the listing.
  if (fileNameField_) {
    fileNameField_->setFocus();
  } else {
    listing_->setFocus();
  }
  // The jump waits for the next turn of the event loop, so show() returns first. Going up or
  // entering a folder before then clears initialPending_ and the jump is skipped. Without an
  // initial folder the browser stays where its notifier already is.
  if (config_.initialDirectory) {
    initialPending_ = true;
    QPointer<UnifiedFilePickerDialog> self(this);
    const QString folder = *config_.initialDirectory;
    // With the dialog as context, the timer's call is dropped if the dialog is deleted before it
    // fires.
    QTimer::singleShot(0, this, [self, folder] {
      if (!self || !self->initialPending_) return;
      self->initialPending_ = false;
      self->browser_.navigateToNearest(folder);
    });
  }
}

// The one way to give an answer, used by Cancel, the close button and a passed check. The first
// call wins and later ones return at once; finished_ also stops confirm() and a check that is
// still running.
void UnifiedFilePickerDialog::finish(std::optional<QString> path) {
  if (finished_) return;
  finished_ = true;
  // Closed first, the caller resumed last: the caller may open, close or delete views while it
  // runs, and nothing here touches the dialog after it.
  QPointer<UnifiedFilePickerDialog> self(this);
  closeDialog();
  Q_EMIT finished(path);
  // If closing or a receiver of the signal deleted the dialog, the destructor has already
  // completed the result with nullopt, and the members may no longer be used.
  if (!self) return;
  // Completing resumes the caller, which may delete the dialog and completion_ with it, so the
  // call is made on a local copy.
  Completer<std::optional<QString>> done = completion_;
  done.complete(std::move(path));
}

// The browser is built before config is moved into the dialog, since forConfig() still reads its
// mode and extensions.
UnifiedFilePickerDialog* FilePickerDialogFactory::open(QWidget* context, FilePickerDialogConfig config) {
  PickerBrowser browser = PickerBrowser::forConfig(config);
  auto* dialog = new UnifiedFilePickerDialog(std::move(config), std::move(browser), context);
  dialog->show();
  return dialog;
}

// Takes its own copy of the completer before waiting, so the result still arrives if the dialog is
// deleted meanwhile. The caller gets nullopt for a cancelled or deleted dialog.
QCoro::Task<std::optional<QString>> FilePickerDialogFactory::show(QWidget* context, FilePickerDialogConfig config) {
  UnifiedFilePickerDialog* dialog = open(context, std::move(config));
  Completer<std::optional<QString>> done = dialog->completion();
  std::optional<QString> chosen = co_await done;
  co_return chosen;
}

// This and the functions below only choose the config; opening, waiting and the meaning of nullopt
// are those of show().
QCoro::Task<std::optional<QString>> FilePickerDialogFactory::showFilePicker(
    QWidget* context, std::optional<std::vector<QString>> allowedExtensions, QString title,
    std::optional<QString> initialDirectory) {
  return show(context, FilePickerDialogConfig::filePicker(allowedExtensions, title, initialDirectory));
}

QCoro::Task<std::optional<QString>> FilePickerDialogFactory::showSaveFilePicker(
    QWidget* context, std::optional<std::vector<QString>> allowedExtensions, std::optional<QString> initialDirectory,
    std::optional<QString> defaultFileName) {
  return show(context, FilePickerDialogConfig::saveFilePicker(allowedExtensions, initialDirectory, defaultFileName));
}

// Uses the folder browser, so the listing holds directories only, and confirming needs no selected
// row.
QCoro::Task<std::optional<QString>> FilePickerDialogFactory::showDirectoryPicker(
    QWidget* context, std::optional<QString> initialDirectory) {
  return show(context, FilePickerDialogConfig::directoryPicker(initialDirectory));
}

QCoro::Task<std::optional<QString>> FilePickerDialogFactory::showJsonFilePicker(
    QWidget* context, std::optional<QString> initialDirectory) {
  return show(context, FilePickerDialogConfig::jsonFilePicker(initialDirectory));
}

}  // namespace kv
