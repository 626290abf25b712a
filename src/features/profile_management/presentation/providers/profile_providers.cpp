/*
 * Connects the profile use cases to the state store and holds the logic of its two profile
 * notifiers. A notifier publishes loading, awaits a use case and then publishes the set or the
 * failure; the derived providers at the end compute plain values from that state. Both notifiers
 * number their requests, so that a late answer cannot replace the state of a newer request, and
 * both check after the wait that they still exist. The main panel and the add-camera dialog have
 * separate notifiers and share only the GetProfiles use case.
 */
#include "features/profile_management/presentation/providers/profile_providers.h"

#include <QPointer>

#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/profile_management/domain/usecases/activate_osp_profile_use_case.h"
#include "features/profile_management/domain/usecases/apply_profile_use_case.h"
#include "features/profile_management/domain/usecases/export_profile_use_case.h"
#include "features/profile_management/domain/usecases/import_profile_use_case.h"
#include "features/profile_management/domain/usecases/profile_usecases.h"

namespace kv {
namespace {

constexpr const char* kDialogTag = "DialogProfileProvider";

// The locator is asked inside the returned function, not while these global providers are
// constructed. The use cases therefore have to be registered before the first read, not before
// static initialisation.
template <class T>
typename Provider<std::shared_ptr<T>>::Create profileFromLocator() {
  return [](Ref&) { return sl.get<T>(); };
}

}  // namespace

const Provider<std::shared_ptr<GetProfiles>> getProfilesUseCaseProvider("getProfilesUseCaseProvider",
                                                                        profileFromLocator<GetProfiles>());
const Provider<std::shared_ptr<AddProfile>> addProfileUseCaseProvider("addProfileUseCaseProvider",
                                                                      profileFromLocator<AddProfile>());
const Provider<std::shared_ptr<DeleteProfile>> deleteProfileUseCaseProvider("deleteProfileUseCaseProvider",
                                                                            profileFromLocator<DeleteProfile>());
const Provider<std::shared_ptr<ActivateProfile>> activateProfileUseCaseProvider("activateProfileUseCaseProvider",
                                                                                profileFromLocator<ActivateProfile>());
const Provider<std::shared_ptr<UpdateProfile>> updateProfileUseCaseProvider("updateProfileUseCaseProvider",
                                                                            profileFromLocator<UpdateProfile>());
const Provider<std::shared_ptr<ApplyProfileUseCase>> applyProfileUseCaseProvider(
    "applyProfileUseCaseProvider", profileFromLocator<ApplyProfileUseCase>());
const Provider<std::shared_ptr<ActivateOspProfileUseCase>> activateOspProfileUseCaseProvider(
    "activateOspProfileUseCaseProvider", profileFromLocator<ActivateOspProfileUseCase>());
const Provider<std::shared_ptr<ExportProfileUseCase>> exportProfileUseCaseProvider(
    "exportProfileUseCaseProvider", profileFromLocator<ExportProfileUseCase>());
const Provider<std::shared_ptr<ImportProfileUseCase>> importProfileUseCaseProvider(
    "importProfileUseCaseProvider", profileFromLocator<ImportProfileUseCase>());

// Starts as data without a set, so nothing appears to be loading before the first request.
ProfileNotifier::ProfileNotifier(std::shared_ptr<GetProfiles> get, std::shared_ptr<AddProfile> add,
                                 std::shared_ptr<DeleteProfile> remove, std::shared_ptr<ActivateProfile> activate,
                                 std::shared_ptr<UpdateProfile> update)
    : StateNotifier(ProfileSetState::data(std::nullopt)),
      get_(std::move(get)),
      add_(std::move(add)),
      delete_(std::move(remove)),
      activate_(std::move(activate)),
      update_(std::move(update)) {}

// The common path of all five operations. The device name is recorded at the start, so it names
// the requested camera even when the operation fails. If run 1 loads one camera and run 2 another,
// and run 1 ends last, 1 differs from runs_ at 2 and its result is dropped. Only the display is
// skipped: a change that run 1 made in the store remains.
template <class Operation>
QCoro::Task<> ProfileNotifier::run(std::string deviceName, Operation operation) {
  // Becomes null if the notifier is destroyed during the wait. It has to be tested before runs_ or
  // setState is touched.
  QPointer<ProfileNotifier> self(this);
  deviceName_ = deviceName;
  const int run = ++runs_;
  setState(ProfileSetState::loading());
  // The operation lives in this coroutine's frame together with the use case pointer it captured,
  // so the use case stays alive until the wait is over.
  auto result = co_await operation();
  // A run that ends after a later one began (another camera chosen while the store was read) would
  // show what is no longer asked for.
  if (!self || run != self->runs_) co_return;
  result.fold([&](const Failure& failure) { setState(ProfileSetState::error(failure)); },
              [&](const auto& set) { setState(ProfileSetState::data(set)); });
}

QCoro::Task<> ProfileNotifier::loadProfiles(std::string deviceName) {
  return run(deviceName, [get = get_, deviceName] { return get->call(deviceName); });
}

QCoro::Task<> ProfileNotifier::addProfile(std::string deviceName) {
  return run(deviceName, [add = add_, deviceName] { return add->call(deviceName); });
}

// The index refers to the stored set at the time the repository handles the call, not to the state
// shown here.
QCoro::Task<> ProfileNotifier::activateProfile(std::string deviceName, int index) {
  return run(deviceName, [activate = activate_, deviceName, index] { return activate->call(deviceName, index); });
}

QCoro::Task<> ProfileNotifier::updateProfileName(std::string deviceName, int index, std::string newName) {
  return run(deviceName,
             [update = update_, deviceName, index, newName] { return update->call(deviceName, index, newName); });
}

QCoro::Task<> ProfileNotifier::deleteProfile(std::string deviceName, int index) {
  return run(deviceName, [remove = delete_, deviceName, index] { return remove->call(deviceName, index); });
}

// For a set that another use case has already stored; no repository call is made. The name must be
// copied first, because the set is moved from on the next line.
void ProfileNotifier::updateProfileState(CameraProfileEntity profileSet) {
  deviceName_ = profileSet.deviceName;
  setState(ProfileSetState::data(std::move(profileSet)));
}

DialogProfileNotifier::DialogProfileNotifier(std::shared_ptr<GetProfiles> get)
    : StateNotifier(ProfileSetState::data(std::nullopt)), get_(std::move(get)) {}

// Follows the same pattern as ProfileNotifier::run, with its own counter, and also turns
// exceptions into an error state so that the dialog does not stay in loading.
QCoro::Task<> DialogProfileNotifier::loadProfiles(std::string deviceName) {
  QPointer<DialogProfileNotifier> self(this);
  devLogInfo("Loading profiles for camera: " + deviceName, kDialogTag);
  const int load = ++loads_;
  setState(ProfileSetState::loading());
  try {
    Result<std::optional<CameraProfileEntity>> result = co_await get_->call(deviceName);
    if (!self || load != self->loads_) co_return;
    if (result.isLeft()) {
      devLogInfo("Failed to load profiles - " + result.leftValue().message(), kDialogTag);
      setState(ProfileSetState::error(result.leftValue()));
      co_return;
    }
    const auto& set = result.rightValue();
    // A camera without an entry counts as 0 profiles in the log, yet the state published below
    // still holds no set rather than an empty one.
    const size_t count = set ? set->profiles.size() : 0;
    devLogInfo("Profiles loaded successfully - " + std::to_string(count) + " profiles found", kDialogTag);
    setState(ProfileSetState::data(set));
  } catch (...) {
    // The text and the log line need no member, so they are produced even for a stale load or a
    // destroyed notifier; only the state change needs the check.
    const std::string error = errorText(std::current_exception());
    devLogInfo("Unexpected error loading profiles: " + error, kDialogTag);
    if (self && load == self->loads_) setState(ProfileSetState::error(ProfileFailure(error)));
  }
}

void DialogProfileNotifier::clearProfiles() {
  devLogInfo("Clearing profile data", kDialogTag);
  // Makes a load in progress stale: if load 1 is waiting, the counter goes to 2 and its answer is
  // dropped. Without this step the old set would reappear after the clear.
  ++loads_;
  setState(ProfileSetState::data(std::nullopt));
}

const NotifierProvider<ProfileNotifier> profileNotifierProvider("profileNotifierProvider", [](Ref& ref) {
  return std::make_shared<ProfileNotifier>(
      ref.read(getProfilesUseCaseProvider), ref.read(addProfileUseCaseProvider), ref.read(deleteProfileUseCaseProvider),
      ref.read(activateProfileUseCaseProvider), ref.read(updateProfileUseCaseProvider));
});

// Gives -1 while loading, after a failure and when the camera has no set, so users must test for
// it before indexing.
const Provider<int> defaultProfileIndexProvider("defaultProfileIndexProvider", [](Ref& ref) {
  return profile_state::defaultProfileIndex(ref.watch(profileNotifierProvider)->state());
});

const Provider<bool> selectedProfileActivatableProvider("selectedProfileActivatableProvider", [](Ref& ref) {
  return profile_state::selectedProfileActivatable(ref.watch(profileNotifierProvider)->state());
});

const NotifierProvider<EditingProfileNotifier> editingProfileProvider("editingProfileProvider", [](Ref&) {
  return std::make_shared<EditingProfileNotifier>();
});

// A notifier of its own, so that browsing another camera in the dialog leaves the main camera's
// set untouched.
const NotifierProvider<DialogProfileNotifier> dialogProfileProvider("dialogProfileProvider", [](Ref& ref) {
  return std::make_shared<DialogProfileNotifier>(ref.read(getProfilesUseCaseProvider));
});

// The list is empty during loading and after a failure too, so an empty list alone does not mean
// that the camera has no profiles.
const Provider<std::vector<std::string>> dialogProfileNamesProvider("dialogProfileNamesProvider", [](Ref& ref) {
  return profile_state::profileNames(ref.watch(dialogProfileProvider)->state());
});

const Provider<bool> isDialogProfileLoadingProvider("isDialogProfileLoadingProvider", [](Ref& ref) {
  return ref.watch(dialogProfileProvider)->state().isLoading();
});

}  // namespace kv
