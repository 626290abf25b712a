/*
 * Switches between two stacked pages, a dropdown and a spinner, according to the configuration
 * type and the dialog's profile name providers. New inputs and provider notifications both end in
 * refresh(), which first lets watchNames() subscribe or unsubscribe and then builds the dropdown's
 * configuration from scratch. A choice passes through picked(), which logs the validation outcome
 * and hands the index to the owner's callback.
 */
#include "features/profile_management/presentation/widgets/profile_dropdown_section.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <exception>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/widgets/svg_helper.h"
#include "features/camera_management/domain/services/camera_configuration_validator.h"
#include "features/profile_management/presentation/providers/profile_providers.h"

namespace kv {

namespace {
const char* const kTag = "ProfileDropdownSection";
}  // namespace

ProfileDropdownSection::ProfileDropdownSection(AddCameraDialogState state, bool enabled,
                                               std::function<void(std::optional<int>)> onProfileSelected,
                                               QWidget* parent)
    : QWidget(parent), state_(std::move(state)), enabled_(enabled), onProfileSelected_(std::move(onProfileSelected)) {
  setFixedSize(kWidth, kHeight);
  auto* stack = new QStackedLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  dropdown_ = new ThemedDropdown<int>({.width = kWidth, .height = kHeight}, this);
  stack->addWidget(dropdown_);
  loadingBox_ = new QWidget(this);
  auto* centre = new QHBoxLayout(loadingBox_);
  centre->setContentsMargins(0, 0, 0, 0);
  spinner_ = new SvgLoadingIndicator(loadingBox_);
  // Works on a copy of the palette so that only the Highlight role changes and the others stay as
  // they were.
  QPalette white = spinner_->palette();
  white.setColor(QPalette::Highlight, Qt::white);
  spinner_->setPalette(white);
  spinner_->setFixedSize(16, 16);
  centre->addWidget(spinner_, 0, Qt::AlignCenter);
  stack->addWidget(loadingBox_);
  refresh();
}

void ProfileDropdownSection::setInputs(AddCameraDialogState state, bool enabled) {
  state_ = std::move(state);
  enabled_ = enabled;
  refresh();
}

// Called on every refresh, so repeated calls with the same value must be harmless. Turning it off
// also empties the names and the loading flag, so nothing stale is left for the next time the type
// becomes profile.
void ProfileDropdownSection::watchNames(bool watch) {
  if (!watch) {
    namesSubscription_.close();
    loadingSubscription_.close();
    names_.clear();
    namesLoading_ = false;
    return;
  }
  auto& root = ProviderContainer::root();
  // Subscribes once and not on each refresh, which itself runs from these very callbacks.
  if (!namesSubscription_.active()) {
    namesSubscription_ = root.listen<std::vector<std::string>>(
        dialogProfileNamesProvider,
        [this](const std::vector<std::string>&, const std::vector<std::string>&) { refresh(); });
    loadingSubscription_ =
        root.listen<bool>(isDialogProfileLoadingProvider, [this](const bool&, const bool&) { refresh(); });
  }
  // Both values are read here and not taken from the callbacks' arguments, so whichever provider
  // notifies, the names and the loading flag are updated together.
  names_ = root.read(dialogProfileNamesProvider);
  namesLoading_ = root.read(isDialogProfileLoadingProvider);
}

void ProfileDropdownSection::refresh() {
  // The cast relies on the constructor having installed a stacked layout.
  auto* stack = static_cast<QStackedLayout*>(layout());
  // The starting point is an empty, disabled dropdown. A configuration type other than profile
  // adds nothing to it and shows exactly that.
  ThemedDropdown<int>::Config config{.hint = QString(), .isDisabled = true, .width = kWidth, .height = kHeight};
  try {
    const bool isProfile = state_.selectedConfigType() == CameraConfigType::profile;
    watchNames(isProfile);
    if (isProfile && namesLoading_) {
      // Returns without touching the dropdown, which keeps its former configuration behind the
      // spinner.
      stack->setCurrentWidget(loadingBox_);
      return;
    }
    if (isProfile) {
      std::vector<DropdownMenuItem<int>> items;
      TextStyle style = AppTheme::contentStyle().withSize(14).withColor(Qt::white);
      for (size_t i = 0; i < names_.size(); ++i) {
        DropdownItemView view = DropdownItemView::plain(QString::fromStdString(names_[i]));
        view.textColor = QColor(Qt::white);
        view.textStyle = style;
        items.push_back({static_cast<int>(i), view});
      }
      const bool active = enabled_ && !state_.isLoading() && !namesLoading_;
      // A profile index that no longer names a profile shows the hint.
      const auto& chosen = state_.selectedProfileIndex();
      // With three names, index 2 is kept as the value, while 3 or -1 leaves the value unset.
      if (chosen && *chosen >= 0 && *chosen < static_cast<int>(names_.size())) config.value = *chosen;
      config.hint = names_.empty() ? QString() : QString("Select Profile");
      config.isDisabled = !active;
      // Inactive, the value keeps its name but no menu opens.
      config.items = std::move(items);
      if (active) config.onChanged = [this](const int& index) { picked(index); };
    }
  } catch (...) {
    devLogError("Profile dropdown error: " + errorText(std::current_exception()), kTag);
    // Replaces whatever was built before the exception, so a half-filled list is not shown.
    config = {.hint = QString(), .isDisabled = true, .width = kWidth, .height = kHeight};
  }
  dropdown_->setConfig(std::move(config));
  stack->setCurrentWidget(dropdown_);
}

// The validation result goes to the log alone; the owner receives the index whatever the outcome.
void ProfileDropdownSection::picked(int index) {
  const auto result = CameraConfigurationValidator::validateProfileSelection(names_, std::nullopt, index, std::nullopt);
  if (!result.isValid) devLogError("Profile validation failed: " + result.errorMessage.value_or(""), kTag);
  for (const auto& warning : result.warnings) devLogWarning("Warning: " + warning, kTag);
  if (onProfileSelected_) onProfileSelected_(index);
}

}  // namespace kv
