#pragma once

// The profile entries of the state store: the profile use cases, the main camera's profile set
// with its derived values, the rename flag of the profile panel, and the add-camera dialog's set.

#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/profile_management/presentation/providers/profile_state.h"

namespace kv {

class GetProfiles;
class AddProfile;
class DeleteProfile;
class ActivateProfile;
class UpdateProfile;
class ApplyProfileUseCase;
class ActivateOspProfileUseCase;
class ExportProfileUseCase;
class ImportProfileUseCase;

// Each reads the service locator's instance when first read.
extern const Provider<std::shared_ptr<GetProfiles>> getProfilesUseCaseProvider;
extern const Provider<std::shared_ptr<AddProfile>> addProfileUseCaseProvider;
extern const Provider<std::shared_ptr<DeleteProfile>> deleteProfileUseCaseProvider;
extern const Provider<std::shared_ptr<ActivateProfile>> activateProfileUseCaseProvider;
extern const Provider<std::shared_ptr<UpdateProfile>> updateProfileUseCaseProvider;
extern const Provider<std::shared_ptr<ApplyProfileUseCase>> applyProfileUseCaseProvider;
extern const Provider<std::shared_ptr<ActivateOspProfileUseCase>> activateOspProfileUseCaseProvider;
extern const Provider<std::shared_ptr<ExportProfileUseCase>> exportProfileUseCaseProvider;
extern const Provider<std::shared_ptr<ImportProfileUseCase>> importProfileUseCaseProvider;

// The main camera's profile set. Each operation publishes loading, then the use case's set or
// its failure; overlapping operations are not serialised (the last to finish decides).
class ProfileNotifier : public StateNotifier<ProfileSetState> {
  Q_OBJECT
 public:
  ProfileNotifier(std::shared_ptr<GetProfiles> get, std::shared_ptr<AddProfile> add,
                  std::shared_ptr<DeleteProfile> remove, std::shared_ptr<ActivateProfile> activate,
                  std::shared_ptr<UpdateProfile> update);

  QCoro::Task<> loadProfiles(std::string deviceName);
  QCoro::Task<> addProfile(std::string deviceName);
  // Makes the profile at `index` the selected one.
  QCoro::Task<> activateProfile(std::string deviceName, int index);
  QCoro::Task<> updateProfileName(std::string deviceName, int index, std::string newName);
  QCoro::Task<> deleteProfile(std::string deviceName, int index);
  // Publishes `profileSet` as data (the result of a save).
  void updateProfileState(CameraProfileEntity profileSet);

  // The device name of the camera whose set the holder last loaded or changed; none before.
  const std::optional<std::string>& deviceName() const { return deviceName_; }

 private:
  template <class Operation>
  QCoro::Task<> run(std::string deviceName, Operation operation);

  std::shared_ptr<GetProfiles> get_;
  std::shared_ptr<AddProfile> add_;
  std::shared_ptr<DeleteProfile> delete_;
  std::shared_ptr<ActivateProfile> activate_;
  std::shared_ptr<UpdateProfile> update_;
  std::optional<std::string> deviceName_;
  // Counts the runs; only the latest one publishes its result.
  int runs_ = 0;
};

// The add-camera dialog's profile set.
class DialogProfileNotifier : public StateNotifier<ProfileSetState> {
  Q_OBJECT
 public:
  explicit DialogProfileNotifier(std::shared_ptr<GetProfiles> get);

  QCoro::Task<> loadProfiles(std::string deviceName);
  // Publishes data without a set.
  void clearProfiles();

 private:
  std::shared_ptr<GetProfiles> get_;
  // Counts the loads and clears; only the latest one publishes.
  int loads_ = 0;
};

// Whether the profile panel's rename field is open; starts false.
class EditingProfileNotifier : public StateNotifier<bool> {
  Q_OBJECT
 public:
  EditingProfileNotifier() : StateNotifier(false) {}
  void set(bool editing) { setState(editing); }
};

extern const NotifierProvider<ProfileNotifier> profileNotifierProvider;
extern const Provider<int> defaultProfileIndexProvider;
extern const Provider<bool> selectedProfileActivatableProvider;
extern const NotifierProvider<EditingProfileNotifier> editingProfileProvider;
extern const NotifierProvider<DialogProfileNotifier> dialogProfileProvider;
extern const Provider<std::vector<std::string>> dialogProfileNamesProvider;
extern const Provider<bool> isDialogProfileLoadingProvider;

}  // namespace kv
