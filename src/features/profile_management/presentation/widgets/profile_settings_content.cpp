/*
 * Draws a profile dropdown with an inline rename field and four buttons, and runs their actions as
 * coroutines. The camera, the profile set and the editing flag live in providers, and a change in
 * one of them leads to refresh(), which rebuilds the dropdown, the edit field and the button
 * handlers. The button actions and renaming first await loadWhenStale(), so that the holder has
 * the current camera's profiles, and then call the holder or an operation from env_. Failures
 * recorded by the holder reach showFailure() through a separate listener, while exceptions are
 * caught in the actions themselves.
 */
#include "features/profile_management/presentation/widgets/profile_settings_content.h"

#include <QHBoxLayout>
#include <QLineEdit>

#include "core/platform/async.h"
#include "core/platform/prefixed_message.h"
#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/shown_camera_name.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/profile_management/domain/usecases/apply_profile_use_case.h"
#include "features/profile_management/domain/usecases/save_current_camera_settings.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "features/profile_management/presentation/utils/profile_refresh_utils.h"
#include "presentation/controllers/main_camera_access.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/dialogs/dialog_text_field.h"

namespace kv {
namespace {

constexpr const char* kTag = "ProfileSettings";

// Both offsets below follow from this size. The button starts 32 + 30 = 62 pixels before the
// dropdown's right edge whatever the width is, and the name inset comes to 62 + 4 = 66 pixels.
constexpr int kRenameButtonSize = 32;
// Inside the right part of the dropdown, left of its arrow.
constexpr int kRenameButtonX = ProfileSettingsContent::kDropdownWidth - kRenameButtonSize - 30;
// The shown name ends, with its ellipsis, this far before the rename button.
constexpr int kNameEndInset = ProfileSettingsContent::kDropdownWidth - kRenameButtonX + 4;

QString qtText(const std::string& value) { return QString::fromStdString(value); }
QString quoted(const std::string& value) { return "\"" + qtText(value) + "\""; }

// Fills only the operations left empty, so each can be replaced by itself. A null container is
// resolved by the constructor.
ProfileSettingsContent::Environment withDefaults(ProfileSettingsContent::Environment env) {
  if (!env.saveCurrentSettings) {
    env.saveCurrentSettings = [](CameraEntity camera, std::string name) {
      return sl.get<SaveCurrentCameraSettings>()->call(std::move(camera), std::move(name));
    };
  }
  if (!env.publishCamera) {
    env.publishCamera = [](ProviderContainer& store, const CameraEntity& camera) {
      store.read(selectedCameraProvider)->updateCameraState(camera);
    };
  }
  if (!env.refreshProperties) {
    // Store and camera arrive as references, so the caller has to keep both alive until the await
    // ends. activateProfile() does so for the camera by holding the result in its own frame.
    env.refreshProperties = [](ProviderContainer& store, const CameraEntity& camera) -> QCoro::Task<> {
      co_await ProfileRefreshUtils::refreshPropertiesByMode(store, camera);
    };
  }
  return env;
}

}  // namespace

ProfileSettingsContent::ProfileSettingsContent(Environment environment, QWidget* parent)
    : QWidget(parent), env_(withDefaults(std::move(environment))) {
  // Comes before the subscriptions, which all go through this pointer.
  if (!env_.container) env_.container = &ProviderContainer::root();
  const QColor grey(0x9E, 0x9E, 0x9E);
  // Guards the callbacks below: it becomes null with the widget, and a late call then does
  // nothing.
  QPointer<ProfileSettingsContent> self(this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);

  // The box shown while there is nothing to choose.
  inactive_ = new QWidget(this);
  inactive_->setObjectName("inactiveProfileBox");
  // Lets a plain QWidget paint the background and border given by its style sheet.
  inactive_->setAttribute(Qt::WA_StyledBackground);
  inactive_->setFixedSize(kDropdownWidth, kDropdownHeight);
  bindTheme(inactive_, [box = inactive_, grey](const ThemeColors& colors) {
    // Selecting by object name keeps the border and background on the box itself; a bare rule
    // would also apply to the icons inside it.
    box->setStyleSheet(QString("#inactiveProfileBox { background-color: %1; border: 1px solid %2; }")
                           .arg(styleSheetColor(colors.buttonColor), styleSheetColor(grey)));
  });
  auto* inactiveRow = new QHBoxLayout(inactive_);
  inactiveRow->setContentsMargins(10, 0, 8, 0);
  inactiveRow->addWidget(new SvgIcon("edit", grey, QSizeF(18, 18), inactive_));
  inactiveRow->addStretch(1);
  inactiveRow->addWidget(new SvgIcon("move_down", grey, QSizeF(20, 20), inactive_));
  // The box only looks like a dropdown, so mouse events pass through it.
  inactive_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(inactive_);

  // The dropdown with its rename button.
  dropdownBox_ = new QWidget(this);
  dropdownBox_->setFixedSize(kDropdownWidth, kDropdownHeight);
  dropdown_ = new ThemedDropdown<int>({.hint = "Select Profile",
                                       .width = kDropdownWidth,
                                       .height = kDropdownHeight,
                                       .maxHeight = 200,
                                       .textEndInset = kNameEndInset},
                                      dropdownBox_);
  dropdown_->setGeometry(0, 0, kDropdownWidth, kDropdownHeight);
  // The press only flips the shared editing flag. The field opens or closes when the subscription
  // to that flag calls refresh(), so the flag stays the one source for the editing state.
  rename_ = ButtonFactory::createSvgActionButton(
      [self] {
        if (!self) return;
        auto editingHolder = self->env_.container->read(editingProfileProvider);
        editingHolder->set(!editingHolder->state());
      },
      "edit",
      ButtonFactory::SvgActionOptions{
          .height = kRenameButtonSize, .iconSize = 26, .isBackgroundTransparent = true, .width = kRenameButtonSize},
      dropdownBox_);
  rename_->setGeometry(kRenameButtonX, (kDropdownHeight - kRenameButtonSize) / 2, kRenameButtonSize, kRenameButtonSize);
  row->addWidget(dropdownBox_);
  row->addStretch(1);

  // Created without an action; refresh() binds one to each button that the current state enables.
  auto button = [&](const QString& label) {
    auto* b = ButtonFactory::createSmallThemedTextButton(nullptr, label, false, this);
    row->addWidget(b);
    return b;
  };
  add_ = button("Add");
  delete_ = button("Delete");
  activate_ = button("Activate");
  save_ = button("Save");

  cameraSubscription_ = env_.container->read(mainCameraAccessProvider).listen([self] {
    if (self) self->onCameraChanged();
  });
  profileSubscription_ = env_.container->listen(profileNotifierProvider, [self] {
    if (self) self->refresh();
  });
  editingSubscription_ = env_.container->listen(editingProfileProvider, [self] {
    if (self) self->refresh();
  });
  // Remembered so that the destructor removes the listener from this very holder, whichever one
  // the provider returns by then.
  listenedHolder_ = holder();
  // Covers failures that the holder stores in its state instead of throwing. The actions therefore
  // don't report those themselves.
  errorListener_ = holder()->listen([self](const ProfileSetState&, const ProfileSetState& next) {
    if (self && next.hasError() && next.failure()) self->showFailure(*next.failure());
  });
  // Seeds the path with the present camera, so a later notification about the same camera is not
  // taken for a change and does not load the profiles again.
  if (auto camera = profile_panel::readyCamera(cameraState())) lastDevicePath_ = camera->devicePath();
  // Runs last because it uses the widgets created above.
  refresh();
}

ProfileSettingsContent::~ProfileSettingsContent() {
  // The holder may already be gone, in which case there is nothing to remove the listener from.
  if (auto listened = listenedHolder_.lock()) listened->removeListener(errorListener_);
}

AsyncValue<std::optional<CameraEntity>> ProfileSettingsContent::cameraState() const {
  return env_.container->read(mainCameraAccessProvider).read();
}

std::shared_ptr<ProfileNotifier> ProfileSettingsContent::holder() const {
  return env_.container->read(profileNotifierProvider);
}

bool ProfileSettingsContent::editing() const { return env_.container->read(editingProfileProvider)->state(); }

ProfilePanelControls ProfileSettingsContent::controls() const {
  return profile_panel::controls(cameraState(), holder()->state());
}

void ProfileSettingsContent::showFailure(const Failure& failure) {
  devLogError("Profile operation failed: " + failure.message(), kTag);
  // A hidden panel still logs the failure but shows no message.
  if (isVisible()) SnackbarService::showError(this, "Profile operation failed: " + qtText(failure.toString()));
}

void ProfileSettingsContent::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Profiles are loaded when the panel appears, unless the holder already has them for this
  // camera.
  spawn(loadWhenStale());
}

// Compares device names and does nothing when the holder's matches or no camera is ready. Actions
// await it before reading the profile index, because an index from another camera's list would
// point at the wrong profile. The local shared pointer keeps the holder alive during the load, and
// no member is used afterwards.
QCoro::Task<> ProfileSettingsContent::loadWhenStale() {
  const std::optional<CameraEntity> camera = profile_panel::readyCamera(cameraState());
  if (!camera) co_return;
  auto profiles = holder();
  if (profiles->deviceName() == camera->deviceName()) co_return;
  co_await profiles->loadProfiles(camera->deviceName());
}

void ProfileSettingsContent::onCameraChanged() {
  const std::optional<CameraEntity> camera = profile_panel::readyCamera(cameraState());
  const auto state = cameraState();
  // The path is taken from any camera in the state, ready or not, whereas loading further down
  // needs a ready one.
  const std::optional<std::string> path =
      state.hasData() && state.value() ? std::optional<std::string>(state.value()->devicePath()) : std::nullopt;
  // Copied before the overwrite on the next line, because the comparison needs the old path.
  const std::optional<std::string> previous = lastDevicePath_;
  // A loading or error state leaves the path alone, so camera A, an error and A again cause no
  // second load. A state with data but no camera clears it, so A, no camera and then a ready A
  // loads again.
  if (state.hasData()) lastDevicePath_ = path;
  if (camera && camera->devicePath() != previous) spawn(holder()->loadProfiles(camera->deviceName()));
  refresh();
}

void ProfileSettingsContent::refresh() {
  const auto camera = cameraState();
  const ProfileSetState& profiles = holder()->state();
  const ProfilePanelControls enabled = profile_panel::controls(camera, profiles);
  const bool ready = profile_panel::readyCamera(camera).has_value();
  const bool valid = profile_panel::validIndex(profiles);
  // The editing flag alone is not enough: the field needs a valid profile to rename and a visible
  // dropdown to lie on.
  const bool open = editing() && valid && enabled.dropdown;
  QPointer<ProfileSettingsContent> self(this);

  inactive_->setVisible(!enabled.dropdown);
  dropdownBox_->setVisible(enabled.dropdown);
  if (enabled.dropdown) {
    std::vector<DropdownMenuItem<int>> items;
    // Dereferences the profile set without a test, so controls() may enable the dropdown only when
    // a set is present.
    const auto& list = profiles.profileSet()->profiles;
    for (size_t i = 0; i < list.size(); ++i) {
      // Each item's value is its position in the list, which is the index that choose() passes on
      // to the holder.
      items.push_back(DropdownMenuItem<int>::text(static_cast<int>(i), qtText(list[i].profileName)));
    }
    const int index = profile_state::defaultProfileIndex(profiles);
    // While the edit field is open, value and hint are both empty so that no name shows from the
    // dropdown beneath it.
    dropdown_->setConfig({.value = valid && !open ? std::optional<int>(index) : std::nullopt,
                          .items = std::move(items),
                          .onChanged =
                              [self](const int& chosen) {
                                if (self) spawn(self->choose(chosen));
                              },
                          .hint = open ? QString() : QString("Select Profile"),
                          .isDisabled = !ready,
                          .width = kDropdownWidth,
                          .height = kDropdownHeight,
                          .maxHeight = 200,
                          .textEndInset = kNameEndInset});
    rename_->setSvgName(open ? "edit_profile" : "edit");
    rename_->setIsDisabled(!ready);
  }
  // Called on every refresh, also with the dropdown hidden, so that a field left open is closed
  // then.
  openOrCloseEditField(open);

  // A disabled button gets an empty handler. An enabled one starts its coroutine through spawn(),
  // and the guarded pointer covers a press that arrives after the widget is gone.
  auto bind = [self](ThemedTextButton* button, bool on, QCoro::Task<> (ProfileSettingsContent::*action)()) {
    button->setOnPressed(on ? std::function<void()>([self, action] {
      if (self) spawn(((*self).*action)());
    })
                            : std::function<void()>());
  };
  bind(add_, enabled.add, &ProfileSettingsContent::addProfile);
  bind(delete_, enabled.remove, &ProfileSettingsContent::deleteProfile);
  bind(activate_, enabled.activate, &ProfileSettingsContent::activateProfile);
  bind(save_, enabled.save, &ProfileSettingsContent::saveProfile);
}

void ProfileSettingsContent::openOrCloseEditField(bool open) {
  if (!open) {
    // Deletion is deferred because this can run inside the field's own returnPressed signal: the
    // handler clears the editing flag, which leads back here through refresh(). The pointer is
    // cleared at once, so the next opening creates a new field.
    if (editField_) editField_->deleteLater();
    editField_ = nullptr;
    return;
  }
  // A refresh during editing must keep the existing field, or the text typed so far would be lost.
  if (editField_) return;
  const ProfileSetState& profiles = holder()->state();
  const int index = profile_state::defaultProfileIndex(profiles);
  // The index needs no check here, since refresh() asks for an open field only when it is valid.
  editField_ =
      new QLineEdit(qtText(profiles.profileSet()->profiles[static_cast<size_t>(index)].profileName), dropdownBox_);
  // Over the whole dropdown, below the rename button.
  editField_->setGeometry(0, 0, kDropdownWidth, kDropdownHeight);
  editField_->setFont(AppTheme::contentStyle().font());
  // Right padding is the distance from the rename button to the dropdown's edge, here 62 pixels,
  // so typed text stops before the button. The first arg() call fills %1 to %3 and the second
  // fills the remaining %4.
  bindTheme(editField_, [field = editField_, padding = kDropdownWidth - rename_->x()](const ThemeColors& theme) {
    field->setStyleSheet(
        QString("QLineEdit { background-color: %1; color: %2; border: 1px solid %3; padding: 0 %4px 0 8px; }")
            .arg(styleSheetColor(theme.buttonColor), styleSheetColor(theme.textColor),
                 styleSheetColor(theme.hoverColor))
            .arg(padding));
  });
  editField_->show();
  // The new field is the topmost child and would cover the button, which must stay clickable to
  // end the editing.
  rename_->raise();
  editField_->setFocus();
  QPointer<ProfileSettingsContent> self(this);
  connect(editField_, &QLineEdit::returnPressed, this, [self] {
    if (!self || !self->editField_) return;
    // The text is copied before the flag is cleared, because clearing it can close the field and
    // null the pointer.
    const QString typed = self->editField_->text();
    self->env_.container->read(editingProfileProvider)->set(false);
    spawn(self->submitName(typed));
  });
}

// Takes the text by value, as the coroutine outlives the key press that started it.
QCoro::Task<> ProfileSettingsContent::submitName(QString typed) {
  QPointer<ProfileSettingsContent> self(this);
  // Blanks around the name are dropped: "  Lab " becomes "Lab". A name of blanks alone ends here
  // and leaves the profile as it was.
  const QString name = typed.trimmed();
  if (name.isEmpty()) co_return;
  try {
    co_await loadWhenStale();
    if (!self) co_return;
    // Camera and index are read after the load, since both may have changed while it ran.
    const auto camera = profile_panel::readyCamera(cameraState());
    if (!camera) co_return;
    const int index = profile_state::defaultProfileIndex(holder()->state());
    co_await holder()->updateProfileName(camera->deviceName(), index, name.toStdString());
  } catch (...) {
    if (self)
      SnackbarService::showError(self, "Failed to update profile name: " + qtText(errorText(std::current_exception())));
  }
}

// Passes the chosen index to the holder and does not run the apply use case; that belongs to
// activateProfile().
QCoro::Task<> ProfileSettingsContent::choose(int index) {
  QPointer<ProfileSettingsContent> self(this);
  try {
    const auto camera = profile_panel::readyCamera(cameraState());
    if (!camera) co_return;
    co_await holder()->activateProfile(camera->deviceName(), index);
  } catch (...) {
    if (self)
      SnackbarService::showError(self, "Failed to activate profile: " + qtText(errorText(std::current_exception())));
  }
}

QCoro::Task<> ProfileSettingsContent::addProfile() {
  QPointer<ProfileSettingsContent> self(this);
  try {
    co_await loadWhenStale();
    if (!self) co_return;
    const auto state = cameraState();
    // Adding needs a camera in the state but, unlike renaming or saving, does not ask for a ready
    // one.
    if (!state.hasData() || !state.value()) co_return;
    const std::string deviceName = state.value()->deviceName();
    auto profiles = holder();
    co_await profiles->addProfile(deviceName);
    if (!self) co_return;
    const ProfileSetState& after = profiles->state();
    // After a failed addition the state has no data, so no success message follows; the error
    // listener reports it.
    if (after.hasData() && after.profileSet()) {
      const auto& list = after.profileSet()->profiles;
      // The last entry is taken as the added one. With three profiles after the call, the message
      // names the third and says "Total: 3 profiles".
      const std::string name = list.empty() ? "Profile_0" : list.back().profileName;
      SnackbarService::showSuccess(self, "Added " + quoted(name) + " for " + shownCameraName(deviceName) +
                                             " (Total: " + QString::number(list.size()) + " profiles)");
    }
  } catch (...) {
    if (self) SnackbarService::showError(self, "Failed to add profile: " + qtText(errorText(std::current_exception())));
  }
}

QCoro::Task<> ProfileSettingsContent::deleteProfile() {
  QPointer<ProfileSettingsContent> self(this);
  try {
    co_await loadWhenStale();
    if (!self) co_return;
    const auto state = cameraState();
    if (!state.hasData() || !state.value()) co_return;
    const std::string deviceName = state.value()->deviceName();
    auto profiles = holder();
    // A copy of the state, so that the checks and `list` below refer to one snapshot and stay
    // valid while the holder changes its own.
    const ProfileSetState before = profiles->state();
    const int index = profile_state::defaultProfileIndex(before);
    if (index < 0) {
      SnackbarService::showError(self, "No profile selected for deletion");
      co_return;
    }
    if (!before.hasData()) co_return;
    if (!before.profileSet() || before.profileSet()->profiles.empty()) {
      SnackbarService::showError(self, "No profiles available to delete");
      co_return;
    }
    const auto& list = before.profileSet()->profiles;
    if (index >= static_cast<int>(list.size())) {
      SnackbarService::showError(self, "Invalid profile index");
      co_return;
    }
    if (list.size() == 1) {
      SnackbarService::showError(self, "Cannot delete the last profile. At least one profile must remain.");
      co_return;
    }
    // Copied before the deletion, because the message needs the name after the entry has left the
    // holder's list.
    const std::string name = list[static_cast<size_t>(index)].profileName;
    co_await profiles->deleteProfile(deviceName, index);
    // A failed deletion shows only the holder's own message.
    if (!self || !profiles->state().hasData()) co_return;
    SnackbarService::showSuccess(self, "Deleted profile " + quoted(name) + " from " + shownCameraName(deviceName));
  } catch (...) {
    if (self)
      SnackbarService::showError(self, "Failed to delete profile: " + qtText(errorText(std::current_exception())));
  }
}

QCoro::Task<> ProfileSettingsContent::activateProfile() {
  QPointer<ProfileSettingsContent> self(this);
  try {
    co_await loadWhenStale();
    if (!self) co_return;
    const auto camera = profile_panel::readyCamera(cameraState());
    if (!camera) {
      SnackbarService::showError(self, "Camera must be initialized before activating profile");
      co_return;
    }
    // A snapshot, so the index check and the profile taken below belong to the same list.
    const ProfileSetState state = holder()->state();
    if (!state.hasData()) co_return;
    if (!profile_panel::validIndex(state)) {
      SnackbarService::showError(self, "No valid profile selected for activation");
      co_return;
    }
    const ProfileEntity profile =
        state.profileSet()->profiles[static_cast<size_t>(profile_state::defaultProfileIndex(state))];
    // A profile fits only when its stored product name equals the camera's device name. One
    // without settings is refused too and appears as "Unknown" in the message.
    if (!profile.settings || profile.settings->productName != camera->deviceName()) {
      const std::string product = profile.settings ? profile.settings->productName : "Unknown";
      SnackbarService::showError(
          self, "Profile is not compatible with current camera.\nProfile: " + shownCameraName(product) +
                    "\nCamera: " + shownCameraName(camera->deviceName()));
      co_return;
    }
    // The use case, the store and both operations are put into locals before the first await on
    // the camera, so that resuming does not depend on the widget's members.
    auto apply = env_.container->read(applyProfileUseCaseProvider);
    ProviderContainer* store = env_.container;
    auto publish = env_.publishCamera;
    auto refreshProperties = env_.refreshProperties;
    const Result<CameraEntity> applied = co_await apply->call(*camera, profile);
    if (!self) co_return;
    if (applied.isLeft()) {
      // The failure's text may already begin with this prefix, and the helper keeps it from
      // appearing twice.
      SnackbarService::showError(self,
                                 withPrefixOnce("Failed to apply profile: ", qtText(applied.leftValue().message())));
      co_return;
    }
    // The store receives the changed camera first; the properties are then refreshed for that same
    // camera, and success is shown only after both.
    publish(*store, applied.rightValue());
    co_await refreshProperties(*store, applied.rightValue());
    if (!self) co_return;
    SnackbarService::showSuccess(self, "Profile " + quoted(profile.profileName) + " applied successfully");
  } catch (...) {
    if (self)
      SnackbarService::showError(self, "Failed to apply profile: " + qtText(errorText(std::current_exception())));
  }
}

QCoro::Task<> ProfileSettingsContent::saveProfile() {
  QPointer<ProfileSettingsContent> self(this);
  try {
    co_await loadWhenStale();
    if (!self) co_return;
    const auto camera = profile_panel::readyCamera(cameraState());
    const ProfileSetState state = holder()->state();
    // Ends without a message when there is no ready camera or no valid profile to save into.
    if (!camera || !profile_panel::validIndex(state)) co_return;
    const std::string name =
        state.profileSet()->profiles[static_cast<size_t>(profile_state::defaultProfileIndex(state))].profileName;
    auto save = env_.saveCurrentSettings;
    auto profiles = holder();
    // The current settings are saved under the selected profile's existing name. Camera and name
    // are held in this frame, so both can still be used for the message afterwards.
    const Result<CameraProfileEntity> saved = co_await save(*camera, name);
    if (!self) co_return;
    if (saved.isLeft()) {
      SnackbarService::showError(self, "Failed to save profile: " + qtText(saved.leftValue().message()));
      co_return;
    }
    // Puts the saved result straight into the holder, without loading the profiles again.
    profiles->updateProfileState(saved.rightValue());
    SnackbarService::showSuccess(
        self, "Profile " + quoted(name) + " saved successfully for " + shownCameraName(camera->deviceName()));
  } catch (...) {
    if (self)
      SnackbarService::showError(self, "Failed to save profile: " + qtText(errorText(std::current_exception())));
  }
}

}  // namespace kv
