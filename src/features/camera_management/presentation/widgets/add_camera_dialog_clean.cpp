#include "features/camera_management/presentation/widgets/add_camera_dialog_clean.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "core/platform/async.h"
#include "core/utils/app_log.h"
#include "core/widgets/svg_helper.h"
#include "features/camera_management/presentation/providers/add_camera_dialog_provider.h"
#include "features/camera_management/presentation/providers/dialog_camera_provider.h"
#include "features/camera_management/presentation/services/error_handling_service.h"
#include "features/camera_management/presentation/widgets/add_camera_dialog_controller.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/dialogs/camera_dropdown_section.h"
#include "presentation/widgets/dialogs/config_type_section.h"
#include "presentation/widgets/dialogs/dialog_actions_section.h"
#include "presentation/widgets/dialogs/dialog_parts.h"

namespace kv {

namespace {

constexpr int kDialogPadding = 20;
const char* const kTag = "AddCameraDialogClean";

AddCameraDialogNotifier& dialogState() { return *ProviderContainer::root().read(addCameraDialogNotifierProvider); }

}  // namespace

AddCameraDialogClean::AddCameraDialogClean(int slotIndex, std::optional<int> editCameraIndex,
                                           std::optional<CameraConfigType> editConfigType,
                                           std::optional<int> editProfileIndex, QWidget* parent)
    : OverlayDialog(parent, true),
      slotIndex_(slotIndex),
      editCameraIndex_(editCameraIndex),
      editConfigType_(editConfigType.value_or(CameraConfigType::defaultConfig)),
      editProfileIndex_(editProfileIndex),
      controller_(std::make_shared<AddCameraDialogController>(ProviderContainer::root(), slotIndex)) {
  auto& root = ProviderContainer::root();
  // Watching keeps this dialog's state holder; it is discarded once the dialog has gone.
  stateSubscription_ = root.listen(addCameraDialogNotifierProvider, [this] { refresh(); });
  readySubscription_ = root.listen<bool>(isDialogCameraReadyProvider, [this](const bool&, const bool&) { refresh(); });
  const auto state = dialogState().state();

  panel()->setObjectName("addCameraDialogPanel");
  panel()->setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(panel());
  column->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
  column->setSpacing(0);
  column->setSizeConstraint(QLayout::SetFixedSize);

  auto* titleRow = new QHBoxLayout;
  title_ = new QLabel(panel());
  titleRow->addWidget(title_, 1);
  ButtonFactory::IconActionOptions options;
  options.isBackgroundTransparent = true;
  options.iconSize = 40;
  QPointer<AddCameraDialogClean> self(this);
  close_ = ButtonFactory::createIconActionButton(
      FontIcon::close,
      [self] {
        if (self) self->handleCancel();
      },
      options, panel());
  titleRow->addWidget(close_, 0, Qt::AlignTop);
  column->addLayout(titleRow);
  column->addSpacing(16);

  auto* content = new QWidget(panel());
  content->setFixedWidth(kContentWidth);
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  error_ = new ErrorMessageSection(std::nullopt, content);
  body->addWidget(error_);
  auto controller = controller_;
  cameras_ = new CameraDropdownSection(
      state, state.isLoading(),
      [controller](int index) -> QCoro::Task<> { co_await controller->onCameraSelectionChanged(index); }, content);
  body->addWidget(cameras_);
  gap_ = new QWidget(content);
  gap_->setFixedHeight(33);
  body->addWidget(gap_);
  std::weak_ptr<AddCameraDialogController> weak = controller_;
  config_ = new ConfigTypeSection(
      state, root.read(isDialogCameraReadyProvider),
      [weak](CameraConfigType type) {
        if (auto c = weak.lock()) c->onConfigTypeChanged(type);
      },
      [weak](std::optional<int> index) {
        if (auto c = weak.lock()) c->onProfileSelectionChanged(index);
      },
      content);
  body->addWidget(config_);
  body->addSpacing(24);
  actions_ = new DialogActionsSection(
      state,
      [self] {
        if (self) spawn(confirm(self));
      },
      content);
  body->addWidget(actions_);
  column->addWidget(content);
  setCancelAction({nullptr, [this] { handleCancel(); }});
  setMainButton(actions_->confirmButton());

  bindTheme(this, [this](const ThemeColors& theme) {
    panel()->setStyleSheet(QString("#addCameraDialogPanel { background-color: %1; border: 2px solid %2; }")
                               .arg(theme.primaryColor.name(QColor::HexArgb), theme.buttonColor.name(QColor::HexArgb)));
    applyTextStyle(title_, TextStyle{24, 700, QColor(Qt::white)});
    close_->setIconColor(Qt::white);
  });
  refresh();
  // After the first frame.
  QTimer::singleShot(0, this, [self] {
    if (self) spawn(initialize(self));
  });
}

AddCameraDialogClean::~AddCameraDialogClean() {
  if (applying_) applying_->deleteLater();
}

AddCameraDialogClean* AddCameraDialogClean::showDialog(QWidget* context, int slotIndex,
                                                       std::optional<int> editCameraIndex,
                                                       std::optional<CameraConfigType> editConfigType,
                                                       std::optional<int> editProfileIndex) {
  auto* dialog = new AddCameraDialogClean(slotIndex, editCameraIndex, editConfigType, editProfileIndex, context);
  dialog->open();
  return dialog;
}

void AddCameraDialogClean::refresh() {
  const auto state = dialogState().state();
  const bool ready = ProviderContainer::root().read(isDialogCameraReadyProvider);
  title_->setText(state.isEditMode() ? "Edit Camera" : "Available Cameras");
  error_->setErrorMessage(state.errorMessage() ? std::optional<QString>(QString::fromStdString(*state.errorMessage()))
                                               : std::nullopt);
  cameras_->setInputs(state, state.isLoading());
  config_->setVisible(state.selectedCameraIndex().has_value());
  config_->setInputs(state, ready);
  actions_->setState(state);
  recentre();
}

void AddCameraDialogClean::recentre() {
  if (!isOpen()) return;
  panel()->adjustSize();
  QRect geometry(QPoint(0, 0), panel()->sizeHint());
  geometry.moveCenter(rect().center());
  panel()->setGeometry(geometry);
}

QCoro::Task<> AddCameraDialogClean::initialize(QPointer<AddCameraDialogClean> self) {
  auto controller = self->controller_;
  try {
    co_await controller->stopAllCameraStreaming();
    if (!self) co_return;
    if (self->editCameraIndex_) {
      spawn(startEditMode(self));
    } else {
      co_await controller->initializeAddMode();
    }
  } catch (...) {
    if (!self) co_return;
    dialogState().setError(ErrorHandlingService::handleGeneralError(std::current_exception(), "Dialog initialization"));
  }
  if (!self) co_return;
  self->initialized_ = true;
}

QCoro::Task<> AddCameraDialogClean::startEditMode(QPointer<AddCameraDialogClean> self) {
  auto controller = self->controller_;
  try {
    co_await controller->initializeEditMode(self->editCameraIndex_, self->editConfigType_, self->editProfileIndex_);
  } catch (...) {
    if (!self) co_return;
    dialogState().setError(ErrorHandlingService::handleGeneralError(std::current_exception(), "Dialog initialization"));
  }
}

QCoro::Task<> AddCameraDialogClean::confirm(QPointer<AddCameraDialogClean> self) {
  auto controller = self->controller_;
  try {
    const bool applied = co_await controller->onConfirm();
    if (!self || !applied) co_return;
    self->showLoadingIndicator();
    co_await delay(kApplyingOverlayMs);
    if (!self) co_return;
    if (self->applying_) static_cast<ApplyingChangesOverlay*>(self->applying_.data())->finish();
    self->closeDialog();
    spawn(resume(controller, "Resume streaming after confirm"));
  } catch (...) {
    if (!self) co_return;
    dialogState().setError(ErrorHandlingService::formatErrorForUser(std::current_exception(), "Confirm action"));
  }
}

QCoro::Task<> AddCameraDialogClean::resume(std::shared_ptr<AddCameraDialogController> controller, std::string context) {
  try {
    co_await controller->resumeAllCameraStreaming();
  } catch (...) {
    devLogError(ErrorHandlingService::formatErrorForUser(std::current_exception(), context), kTag);
  }
}

void AddCameraDialogClean::showLoadingIndicator() {
  auto* overlay = new ApplyingChangesOverlay(this);
  applying_ = overlay;
  overlay->open();
}

void AddCameraDialogClean::dismissed() { handleCancel(); }

void AddCameraDialogClean::handleCancel() {
  if (!isOpen()) return;
  closeDialog();
  spawn(resume(controller_, "Resume streaming after cancel"));
}

ApplyingChangesOverlay::ApplyingChangesOverlay(QWidget* context) : OverlayDialog(context, false) {
  panel()->setObjectName("applyingChangesPanel");
  panel()->setAttribute(Qt::WA_StyledBackground);
  panel()->setStyleSheet("#applyingChangesPanel { background-color: #FF1E2A38; border-radius: 8px; }");
  auto* row = new QHBoxLayout(panel());
  row->setContentsMargins(24, 16, 24, 16);
  row->setSpacing(16);
  auto* spinner = new SvgLoadingIndicator(panel());
  spinner->setFixedSize(20, 20);
  row->addWidget(spinner);
  auto* text = new QLabel("Applying changes...", panel());
  applyTextStyle(text, TextStyle{15, 500, QColor(Qt::white)});
  row->addWidget(text);
}

}  // namespace kv
