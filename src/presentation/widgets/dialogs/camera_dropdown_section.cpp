#include "presentation/widgets/dialogs/camera_dropdown_section.h"

#include <QHBoxLayout>
#include <exception>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/shown_camera_name.h"
#include "features/camera_management/domain/services/camera_configuration_validator.h"
#include "features/camera_management/presentation/providers/camera_conflict_provider.h"

namespace kv {

namespace {
const char* const kTag = "CameraDropdownSection";
}  // namespace

CameraDropdownSection::CameraDropdownSection(AddCameraDialogState state, bool isLoading,
                                             OnCameraSelected onCameraSelected, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), isLoading_(isLoading), onCameraSelected_(std::move(onCameraSelected)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  dropdown_ = new ThemedDropdown<int>({.width = kWidth, .height = kHeight}, this);
  row->addWidget(dropdown_, 0, Qt::AlignLeft);
  try {
    entriesSubscription_ = ProviderContainer::root().listen<std::vector<std::string>>(
        cameraDropdownItemsRobustProvider, [this](const std::vector<std::string>&, const std::vector<std::string>&) {
          readEntries();
          refresh();
        });
  } catch (...) {
    devLogError("Camera dropdown error: " + errorText(std::current_exception()), kTag);
  }
  readEntries();
  refresh();
}

CameraDropdownSection::~CameraDropdownSection() = default;

void CameraDropdownSection::setInputs(AddCameraDialogState state, bool isLoading) {
  state_ = std::move(state);
  isLoading_ = isLoading;
  refresh();
}

void CameraDropdownSection::readEntries() {
  try {
    entries_ = ProviderContainer::root().read(cameraDropdownItemsRobustProvider);
  } catch (...) {
    devLogError("Camera dropdown error: " + errorText(std::current_exception()), kTag);
    entries_.clear();
  }
}

bool CameraDropdownSection::isSelectable(const std::string& entry, int index, const AddCameraDialogState& state) {
  if (entry.find("(in use") == std::string::npos) return true;
  return state.isEditMode() && state.originalCameraIndex() == index;
}

void CameraDropdownSection::refresh() {
  const bool blocked = isLoading_ || selecting_;
  std::vector<DropdownMenuItem<int>> items;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const int index = static_cast<int>(i);
    const bool selectable = isSelectable(entries_[i], index, state_);
    DropdownItemView view = DropdownItemView::plain(shownCameraName(entries_[i]));
    view.enabled = selectable;
    view.textColor = control_colors::dropdownEntryTextColor(selectable);
    view.textStyle = AppTheme::contentStyle().withColor(*view.textColor);
    items.push_back({index, view});
  }
  ThemedDropdown<int>::Config config;
  const auto& chosen = state_.selectedCameraIndex();
  if (chosen && *chosen >= 0 && *chosen < static_cast<int>(entries_.size())) config.value = *chosen;
  if (selecting_) {
    config.hint = "Initializing camera...";
  } else if (entries_.empty()) {
    config.hint = "No cameras available";
  } else {
    config.hint = "Select Camera";
  }
  config.isLoading = selecting_;
  config.isDisabled = entries_.empty() || blocked;
  config.width = kWidth;
  config.height = kHeight;
  config.items = std::move(items);
  if (!blocked) config.onChanged = [this](const int& index) { picked(index); };
  dropdown_->setConfig(std::move(config));
}

void CameraDropdownSection::picked(int index) {
  const auto result = CameraConfigurationValidator::validateCameraSelection(entries_, index);
  if (!result.isValid) devLogError("Camera validation failed: " + result.errorMessage.value_or(""), kTag);
  for (const auto& warning : result.warnings) devLogWarning("Warning: " + warning, kTag);
  selecting_ = true;
  refresh();
  spawn(select(QPointer<CameraDropdownSection>(this), onCameraSelected_, index));
}

QCoro::Task<> CameraDropdownSection::select(QPointer<CameraDropdownSection> self, OnCameraSelected onCameraSelected,
                                            int index) {
  try {
    if (onCameraSelected) co_await onCameraSelected(index);
  } catch (...) {
    devLogError("Camera selection error: " + errorText(std::current_exception()), kTag);
  }
  if (!self) co_return;
  self->selecting_ = false;
  self->refresh();
}

}  // namespace kv
