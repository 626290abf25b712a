#include "features/firmware_management/presentation/widgets/firmware_list_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <algorithm>

#include "core/platform/text_forms.h"
#include "core/utils/platform_paths.h"
#include "features/firmware_management/domain/usecases/download_firmware_usecase.h"
#include "features/firmware_management/presentation/providers/firmware_catalogue_providers.h"
#include "features/firmware_management/presentation/widgets/firmware_update_dialog.h"
#include "presentation/providers/developer_mode_provider.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/focus_mark.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/dialogs/file_picker_dialog.h"

namespace kv {

namespace {

// An underlined text that runs an action when tapped, or on Space or Enter.
class LinkLabel : public QLabel {
 public:
  LinkLabel(const QString& text, std::function<void()> onTap, QWidget* parent) : QLabel(text, parent), onTap_(onTap) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setContentsMargins(6, 4, 6, 4);  // room for the focus mark
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (!event->isAutoRepeat() && onTap_) onTap_();
      event->accept();
      return;
    }
    QLabel::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    focus_mark::paint(painter, QRectF(rect()), palette().color(QPalette::WindowText));
  }

 private:
  std::function<void()> onTap_;
};

QString modulePhrase(FirmwareType type, const std::string& module) {
  return QString::fromStdString("No firmware found for " + displayName(type) + " \"" + module + "\"");
}

}  // namespace

// ---- one row ----

FirmwareVersionRow::FirmwareVersionRow(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::ClickFocus);
  textColor_ = QColor::fromRgba(FirmwareListDialog::kRowTextColor);
}

void FirmwareVersionRow::setLook(bool selected, bool hovered, const QColor& hoverColor) {
  const bool highlighted = selected || hovered;
  background_ = highlighted ? hoverColor : QColor(Qt::transparent);
  textColor_ = highlighted ? QColor(Qt::white) : QColor::fromRgba(FirmwareListDialog::kRowTextColor);
  weight_ = selected ? 700 : 400;
  setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
  update();
}

QSize FirmwareVersionRow::sizeHint() const { return {200, 40}; }

void FirmwareVersionRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  painter.setPen(textColor_);
  painter.setFont(interFont(15, weight_));
  painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, text_);
  if (hasFocus()) focus_mark::paint(painter, QRectF(rect()), textColor_);
}

void FirmwareVersionRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

void FirmwareVersionRow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
      if (!event->isAutoRepeat()) Q_EMIT tapped();
      break;
    case Qt::Key_Up:
      Q_EMIT stepRequested(-1, false);
      break;
    case Qt::Key_Down:
      Q_EMIT stepRequested(1, false);
      break;
    case Qt::Key_Home:
      Q_EMIT stepRequested(-1, true);
      break;
    case Qt::Key_End:
      Q_EMIT stepRequested(1, true);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void FirmwareVersionRow::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  Q_EMIT focused();
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
      scroll->ensureWidgetVisible(this, 0, 0);
      break;
    }
  }
}

void FirmwareVersionRow::enterEvent(QEnterEvent*) { Q_EMIT hoverChanged(true); }
void FirmwareVersionRow::leaveEvent(QEvent*) { Q_EMIT hoverChanged(false); }

// ---- the dialog ----

QString FirmwareListDialog::rowText(const FirmwareItemEntity& item, const std::optional<std::string>& currentVersion) {
  std::string text = item.version;
  if (item.isBeta) text += " (beta)";
  if (currentVersion && *currentVersion == item.version) text += " (current)";
  return QString::fromStdString(text);
}

std::pair<QString, QString> FirmwareListDialog::saveName(const std::string& url) {
  QString path = QString::fromStdString(url);
  const int query = path.indexOf(QRegularExpression("[?#]"));
  if (query >= 0) path.truncate(query);
  const QString name = path.section('/', -1);
  const int dot = name.lastIndexOf('.');
  return {name, dot >= 0 ? name.mid(dot + 1) : name};
}

FirmwareListDialog::FirmwareListDialog(QWidget* context, std::vector<FirmwareItemEntity> items, std::string moduleName,
                                       FirmwareType firmwareType, std::optional<std::string> currentVersion)
    : OverlayDialog(context, true),
      items_(std::move(items)),
      moduleName_(std::move(moduleName)),
      firmwareType_(firmwareType),
      currentVersion_(std::move(currentVersion)) {
  if (!items_.empty()) selected_ = items_.front();
  offline_ = ProviderContainer::root().read(firmwareOfflineModeProvider);
  panel()->setObjectName("firmwareListPanel");
  panel()->setAttribute(Qt::WA_StyledBackground);
  panel()->setStyleSheet(QString("#firmwareListPanel { background-color: white; border: 2px solid %1; "
                                 "border-radius: 12px; }")
                             .arg(QColor::fromRgba(kBorderColor).name(QColor::HexArgb)));
  auto* column = new QVBoxLayout(panel());
  column->setContentsMargins(20, 12, 20, 20);
  column->setSpacing(12);

  auto* titleRow = new QHBoxLayout;
  title_ = new QLabel(QString::fromStdString(dialogTitle(firmwareType_)) + (offline_ ? " (Offline)" : ""), panel());
  titleRow->addWidget(title_, 1);
  QPointer<FirmwareListDialog> self(this);
  ButtonFactory::IconActionOptions closeOptions;
  closeOptions.isBackgroundTransparent = true;
  closeOptions.iconSize = 50;
  auto* close = ButtonFactory::createIconActionButton(
      FontIcon::close,
      [self] {
        if (self) self->finish(std::nullopt);
      },
      closeOptions, panel());
  titleRow->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(titleRow);

  buildList(column);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  custom_ = ButtonFactory::createDialogButtonStyleA(
      [self] {
        if (self) spawn(self->customUpdate());
      },
      "Custom Firmware Update", 250, panel());
  actions->addWidget(custom_);
  ButtonFactory::TextOptions updateOptions;
  updateOptions.width = 250;
  updateOptions.height = 45;
  updateOptions.fontSize = 15;
  update_ = ButtonFactory::createThemedTextButton(nullptr, "Update to This Version", updateOptions, panel());
  actions->addWidget(update_);
  setMainButton(update_);
  // A download that runs is not cut short by Escape.
  setCancelAction({[self] { return self && !self->downloading_; },
                   [self] {
                     if (self) self->finish(std::nullopt);
                   }});
  column->addLayout(actions);

  bindTheme(this, [this, close](const ThemeColors& theme) {
    applyTextStyle(title_, TextStyle{22, AppTheme::headerStyle().weight, theme.primaryColor});
    close->setIconColor(theme.primaryColor);
    refreshSelection();
  });

  // A switch of developer mode changes the beta setting the list was looked up with.
  const bool developerMode = ProviderContainer::root().read(developerModeProvider)->state().isEnabled;
  developerMode_ = ProviderContainer::root().listen(developerModeProvider, [self, developerMode]() {
    if (self && ProviderContainer::root().read(developerModeProvider)->state().isEnabled != developerMode)
      self->finish(std::nullopt);
  });
  connect(this, &OverlayDialog::closed, this, [done = result_]() mutable { done.complete(std::nullopt); });
  refreshSelection();
}

FirmwareListDialog::~FirmwareListDialog() { result_.complete(std::nullopt); }

void FirmwareListDialog::buildList(QVBoxLayout* column) {
  auto* content = new QWidget(panel());
  content->setFixedSize(kContentWidth, kContentHeight);
  column->addWidget(content);
  if (items_.empty()) {
    empty_ = content;
    auto* layout = new QVBoxLayout(content);
    layout->addStretch(1);
    layout->addWidget(new SvgIcon("info", QColor::fromRgba(kRowTextColor), QSizeF(80, 80), content), 0,
                      Qt::AlignHCenter);
    layout->addSpacing(16);
    auto* heading = new QLabel("No firmware available", content);
    applyTextStyle(heading, TextStyle{24, 700, QColor::fromRgba(kRowTextColor)});
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    auto* detail = new QLabel(modulePhrase(firmwareType_, moduleName_), content);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    applyTextStyle(detail, TextStyle{15, 400, QColor::fromRgba(kRowTextColor)});
    layout->addWidget(detail);
    layout->addStretch(1);
    return;
  }
  auto* panes = new QHBoxLayout(content);
  panes->setContentsMargins(0, 0, 0, 0);
  panes->setSpacing(16);

  auto* listFrame = new QWidget(content);
  listFrame->setObjectName("firmwareVersionList");
  listFrame->setAttribute(Qt::WA_StyledBackground);
  auto* listColumn = new QVBoxLayout(listFrame);
  listColumn->setContentsMargins(2, 2, 2, 2);
  listColumn->setSpacing(0);
  auto* header = new QLabel(" Version:", listFrame);
  applyTextStyle(header, TextStyle{17, 700, QColor::fromRgba(kRowTextColor)});
  listColumn->addWidget(header);
  auto* scroll = new QScrollArea(listFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab stops on the rows
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* rowsBox = new QWidget(scroll);
  auto* rowsColumn = new QVBoxLayout(rowsBox);
  rowsColumn->setContentsMargins(0, 0, 0, 0);
  rowsColumn->setSpacing(0);
  QPointer<FirmwareListDialog> self(this);
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    auto* row = new FirmwareVersionRow(rowText(items_[static_cast<size_t>(i)], currentVersion_), rowsBox);
    connect(row, &FirmwareVersionRow::tapped, this, [this, i] { select(i); });
    connect(row, &FirmwareVersionRow::focused, this, [this, i] { select(i); });
    connect(row, &FirmwareVersionRow::stepRequested, this, [this, i](int rows, bool toEnd) {
      const int last = static_cast<int>(items_.size()) - 1;
      select(toEnd ? (rows < 0 ? 0 : last) : std::clamp(i + rows, 0, last));
    });
    connect(row, &FirmwareVersionRow::hoverChanged, this, [this, i](bool hovered) {
      if (hovered) {
        hovered_ = i;
      } else if (hovered_ == i) {
        hovered_.reset();
      }
      refreshSelection();
    });
    rows_.push_back(row);
    rowsColumn->addWidget(row);
  }
  rowsColumn->addStretch(1);
  scroll->setWidget(rowsBox);
  listColumn->addWidget(scroll, 1);
  panes->addWidget(listFrame, 1);

  details_ = new QWidget(content);
  auto* detailColumn = new QVBoxLayout(details_);
  detailColumn->setContentsMargins(0, 0, 0, 0);
  detailColumn->setSpacing(0);
  releaseDate_ = new QLabel(details_);
  applyTextStyle(releaseDate_, TextStyle{15, 600, QColor::fromRgba(kRowTextColor)});
  detailColumn->addWidget(releaseDate_);
  detailColumn->addSpacing(16);
  auto* noteRow = new QHBoxLayout;
  auto* noteTitle = new QLabel("Release Note:", details_);
  applyTextStyle(noteTitle, TextStyle{15, 600, QColor::fromRgba(kRowTextColor)});
  noteRow->addWidget(noteTitle);
  noteRow->addStretch(1);
  saveAs_ = new LinkLabel(
      "Save As",
      [self] {
        if (self) spawn(self->saveAs());
      },
      details_);
  saveAs_->setVisible(!offline_);
  noteRow->addWidget(saveAs_);
  detailColumn->addLayout(noteRow);
  detailColumn->addSpacing(8);
  auto* notesScroll = new QScrollArea(details_);
  notesScroll->setFocusPolicy(Qt::NoFocus);
  notesScroll->setWidgetResizable(true);
  notesScroll->setFrameShape(QFrame::NoFrame);
  notesBox_ = new QWidget(notesScroll);
  notesBox_->setObjectName("firmwareNotes");
  notesBox_->setAttribute(Qt::WA_StyledBackground);
  notesBox_->setStyleSheet("#firmwareNotes { background-color: white; }");
  notesColumn_ = new QVBoxLayout(notesBox_);
  notesColumn_->setContentsMargins(12, 12, 12, 12);
  notesColumn_->setSpacing(8);
  notesColumn_->setAlignment(Qt::AlignTop);
  notesScroll->setWidget(notesBox_);
  detailColumn->addWidget(notesScroll, 1);
  panes->addWidget(details_, 2);
}

void FirmwareListDialog::select(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  selected_ = items_[static_cast<size_t>(index)];
  refreshSelection();
  // The keyboard stays on the selected row, so that Enter installs the release it is on.
  FirmwareVersionRow* row = rows_[static_cast<size_t>(index)];
  QWidget* focused = QApplication::focusWidget();
  if (focused != row && std::find(rows_.begin(), rows_.end(), focused) != rows_.end()) {
    row->setFocus(Qt::OtherFocusReason);
  }
}

void FirmwareListDialog::refreshSelection() {
  const ThemeColors& theme = themeColors();
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    const bool selected = selected_ && *selected_ == items_[static_cast<size_t>(i)];
    rows_[static_cast<size_t>(i)]->setLook(selected, hovered_ == i, theme.hoverColor);
  }
  if (auto* list = panel()->findChild<QWidget*>("firmwareVersionList")) {
    list->setStyleSheet(
        QString("#firmwareVersionList { border: 2px solid %1; }").arg(theme.primaryColor.name(QColor::HexArgb)));
  }
  if (auto* link = qobject_cast<QLabel*>(saveAs_)) {
    link->setText(QString("<u>Save As</u>"));
    applyTextStyle(link, TextStyle{15, 600, theme.hoverColor});
  }
  if (details_) details_->setVisible(selected_.has_value());
  if (releaseDate_ && selected_) releaseDate_->setText(QString::fromStdString("Release Date: " + selected_->date));
  if (notesColumn_) {
    for (QLabel* note : notes_) note->deleteLater();
    notes_.clear();
    if (selected_) {
      for (const std::string& line : selected_->note) {
        auto* note = new QLabel(QString::fromStdString(line), notesBox_);
        note->setWordWrap(true);
        applyTextStyle(note, TextStyle{15, 400, QColor::fromRgba(kRowTextColor)});
        notesColumn_->addWidget(note);
        notes_.push_back(note);
      }
    }
  }
  QPointer<FirmwareListDialog> self(this);
  update_->setOnPressed(selected_ ? std::function<void()>([self] {
    if (self) spawn(self->updateToSelected());
  })
                                  : std::function<void()>());
}

QCoro::Task<> FirmwareListDialog::saveAs() {
  if (!selected_) co_return;
  QPointer<FirmwareListDialog> self(this);
  const FirmwareItemEntity release = *selected_;
  try {
    const auto [fileName, extension] = saveName(release.url);
    const QString folder = PlatformPaths::getDownloadsDirectoryWithFallback();
    auto picking = FilePickerDialogFactory::showSaveFilePicker(this, std::vector<QString>{extension}, folder, fileName);
    const std::optional<QString> path = co_await std::move(picking);
    if (!self || !path) co_return;
    SnackbarService::showMessage(this, "Downloading firmware...");
    auto download = ProviderContainer::root().read(downloadFirmwareUseCaseProvider);
    downloading_ = true;
    auto downloading = download->call(release, path->toStdString());
    const Result<std::string> saved = co_await std::move(downloading);
    if (!self) co_return;
    downloading_ = false;
    if (saved.isRight()) {
      SnackbarService::showSuccess(
          this, "Firmware downloaded successfully to:\n" + QString::fromStdString(saved.rightValue()));
    } else {
      SnackbarService::showError(this, "Download failed: " + QString::fromStdString(saved.leftValue().message()));
    }
  } catch (...) {
    if (self) {
      downloading_ = false;
      SnackbarService::showError(
          this, "Error downloading firmware: " + QString::fromStdString(errorText(std::current_exception())));
    }
  }
}

QCoro::Task<> FirmwareListDialog::updateToSelected() {
  if (!selected_) co_return;
  QPointer<FirmwareListDialog> self(this);
  const FirmwareItemEntity release = *selected_;
  const FirmwareUpdateMode mode = ProviderContainer::root().read(firmwareOfflineModeProvider)
                                      ? FirmwareUpdateMode::offline
                                      : FirmwareUpdateMode::online;
  auto updating = FirmwareUpdateDialog::show(this, firmwareType_, mode, release);
  const std::optional<bool> updated = co_await std::move(updating);
  if (self && updated == true) finish(release);
}

QCoro::Task<> FirmwareListDialog::customUpdate() {
  QPointer<FirmwareListDialog> self(this);
  try {
    const QString folder = PlatformPaths::getDownloadsDirectoryWithFallback();
    const auto [title, extensions] = extensions_.call(firmwareType_);
    std::vector<QString> allowed;
    for (const std::string& extension : extensions) allowed.push_back(QString::fromStdString(extension));
    auto picking = FilePickerDialogFactory::showFilePicker(this, allowed, QString::fromStdString(title), folder);
    const std::optional<QString> path = co_await std::move(picking);
    if (!self || !path || path->isEmpty()) co_return;
    auto updating =
        FirmwareUpdateDialog::show(this, firmwareType_, FirmwareUpdateMode::local, std::nullopt, path->toStdString());
    const std::optional<bool> updated = co_await std::move(updating);
    if (self && updated == true) finish(std::nullopt);
  } catch (...) {
    if (self) {
      SnackbarService::showError(
          this, "Error selecting file: " + QString::fromStdString(errorText(std::current_exception())));
    }
  }
}

void FirmwareListDialog::finish(std::optional<FirmwareItemEntity> result) {
  result_.complete(std::move(result));
  closeDialog();
}

QCoro::Task<std::optional<FirmwareItemEntity>> FirmwareListDialog::show(QWidget* context,
                                                                        std::vector<FirmwareItemEntity> items,
                                                                        std::string moduleName,
                                                                        FirmwareType firmwareType,
                                                                        std::optional<std::string> currentVersion) {
  auto* dialog =
      new FirmwareListDialog(context, std::move(items), std::move(moduleName), firmwareType, std::move(currentVersion));
  Completer<std::optional<FirmwareItemEntity>> result = dialog->result();
  dialog->open();
  co_return co_await result;
}

}  // namespace kv
