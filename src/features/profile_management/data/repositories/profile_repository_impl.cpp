/*
 * Carries out the profile operations as edits of one camera's entry in the store file. Each
 * writing operation only describes its edit as a function from the old set to the new one;
 * change() queues it on sequence_, and changeStore does the read, the edit and the write on a pool
 * thread. Failures travel as Result values: exceptions are converted on the pool thread, and work
 * that did not finish is reported once the awaited result arrives.
 */
#include "features/profile_management/data/repositories/profile_repository_impl.h"

#include <algorithm>

#include "core/errors/exceptions.h"
#include "core/platform/text_forms.h"

namespace kv {
namespace {

using Json = nlohmann::ordered_json;

Failure notFound(const std::string& deviceName) { return ProfileFailure("Camera " + deviceName + " not found"); }

// With two profiles, 0 and 1 pass while -1 and 2 do not; an empty set has no valid index.
bool validIndex(const CameraProfileModel& set, int index) {
  return index >= 0 && index < static_cast<int>(set.profiles.size());
}

Failure invalidIndex(int index) { return ProfileFailure("Invalid profile index: " + std::to_string(index)); }

// The change for the operations that need an existing set and a valid index.
template <class Edit>
ProfileRepositoryImpl::Change atIndex(std::string deviceName, int index, Edit edit) {
  // The captures are copies because the function runs later on another thread, when the arguments
  // of atIndex are gone. The missing set is ruled out first, as the index check reads it. `edit`
  // returns a plain set and so cannot report a failure itself.
  return [deviceName, index, edit](std::optional<CameraProfileModel> set) -> Result<CameraProfileModel> {
    if (!set) return failure<CameraProfileModel>(notFound(deviceName));
    if (!validIndex(*set, index)) return failure<CameraProfileModel>(invalidIndex(index));
    return success(edit(*set));
  };
}

// One read, change and write of the store; runs on a pool thread.
Result<CameraProfileEntity> changeStore(ProfileLocalDataSource& dataSource, const std::string& deviceName,
                                        const std::string& errorPrefix, const ProfileRepositoryImpl::Change& change) {
  try {
    // The file is read anew inside the queued work, so the change builds on what the operation
    // before it wrote, not on a state seen at call time.
    ProfileStoreObject store = dataSource.readProfiles();
    std::optional<CameraProfileModel> current;
    // `entry` points into the store and is valid only until set() replaces that value, so it is
    // converted to a model at once.
    if (const Json* entry = store.find(deviceName)) current = CameraProfileModel::fromJson(deviceName, *entry);
    Result<CameraProfileModel> changed = change(std::move(current));
    // A refused change returns before set() and writeProfiles, so a missing camera or a bad index
    // leaves the file untouched.
    if (changed.isLeft()) return failure<CameraProfileEntity>(changed.leftValue());
    store.set(deviceName, changed.rightValue().toJson());
    // A caller told of a time-out meanwhile has been told that nothing changed: the write then
    // leaves the file as it is (its rename takes a FileWorkCommit).
    dataSource.writeProfiles(store);
    return success(changed.rightValue().toEntity());
  } catch (const CacheException& e) {
    // A CacheException is converted without the operation's prefix. The general handler below adds
    // the prefix to whatever else was thrown.
    return failure<CameraProfileEntity>(failureFromDataException(e));
  } catch (...) {
    return failure<CameraProfileEntity>(ProfileFailure(errorPrefix + errorText(std::current_exception())));
  }
}

Result<std::optional<CameraProfileEntity>> readCameraSet(ProfileLocalDataSource& dataSource,
                                                         const std::string& deviceName) {
  using Found = std::optional<CameraProfileEntity>;
  try {
    const ProfileStoreObject store = dataSource.readProfiles();
    const Json* entry = store.find(deviceName);
    // A camera without an entry is a success holding an empty optional here, whereas the
    // operations that need an existing set answer with notFound.
    if (!entry) return success(Found());
    return success(Found(CameraProfileModel::fromJson(deviceName, *entry).toEntity()));
  } catch (const CacheException& e) {
    return failure<Found>(failureFromDataException(e));
  } catch (...) {
    return failure<Found>(ProfileFailure("Unexpected error: " + errorText(std::current_exception())));
  }
}

}  // namespace

// The parameters are taken by value so that they live in the coroutine's frame across the await;
// the lambda takes copies of its own for the pool thread.
QCoro::Task<Result<CameraProfileEntity>> ProfileRepositoryImpl::change(std::string deviceName, std::string errorPrefix,
                                                                       Change change) {
  // The data source is shared with the operation: it may outlive this call when the file does not answer.
  auto running = sequence_.run(dataSource_->location(), [dataSource = dataSource_, deviceName, errorPrefix, change] {
    return changeStore(*dataSource, deviceName, errorPrefix, change);
  });
  FileWorkResult<Result<CameraProfileEntity>> done = co_await std::move(running);
  // Two results are nested: the outer one tells whether the file work came to its end, the inner
  // one what the operation returned. A time-out shows up in the outer one, so it gets the prefix
  // here.
  if (done.isLeft()) co_return failure<CameraProfileEntity>(ProfileFailure(errorPrefix + done.leftValue().message()));
  co_return std::move(done.rightValue());
}

QCoro::Task<Result<std::optional<CameraProfileEntity>>> ProfileRepositoryImpl::getProfilesForCamera(
    std::string deviceName) {
  using Found = std::optional<CameraProfileEntity>;
  // Uses the same sequence as the writes, so a read called after addProfile waits its turn and
  // finds the added profile.
  auto reading = sequence_.run(dataSource_->location(), [dataSource = dataSource_, deviceName] {
    return readCameraSet(*dataSource, deviceName);
  });
  FileWorkResult<Result<Found>> done = co_await std::move(reading);
  if (done.isLeft()) co_return failure<Found>(ProfileFailure("Unexpected error: " + done.leftValue().message()));
  co_return std::move(done.rightValue());
}

// The operations below hand their change to change() and await nothing themselves.

QCoro::Task<Result<CameraProfileEntity>> ProfileRepositoryImpl::addProfile(std::string deviceName) {
  return change(deviceName, "Failed to add profile: ", [deviceName](std::optional<CameraProfileModel> set) {
    // A camera without an entry starts from an empty set, so this call also creates the entry. The
    // name follows the count: an empty set gives "Profile_1", one with two profiles "Profile_3".
    CameraProfileModel base = set ? *set : CameraProfileModel{{.deviceName = deviceName}};
    const std::string name = "Profile_" + std::to_string(base.profiles.size() + 1);
    return success(base.addProfile({.profileName = name}));
  });
}

QCoro::Task<Result<CameraProfileEntity>> ProfileRepositoryImpl::activateProfile(std::string deviceName, int index) {
  return change(deviceName,
                "Failed to activate profile: ", atIndex(deviceName, index, [index](const CameraProfileModel& set) {
                  // The set is const; setDefaultProfile returns the changed one, which atIndex
                  // passes on to be written.
                  return set.setDefaultProfile(index);
                }));
}

QCoro::Task<Result<CameraProfileEntity>> ProfileRepositoryImpl::updateProfile(std::string deviceName, int index,
                                                                              std::string newName) {
  return change(deviceName, "Failed to update profile: ",
                atIndex(deviceName, index, [index, newName](const CameraProfileModel& set) {
                  // The list is copied because the set is const. Only the name is replaced, so the
                  // profile keeps its settings and its place. atIndex has already checked the
                  // index, so the cast and the access below stay in range.
                  std::vector<ProfileEntity> profiles = set.profiles;
                  profiles[static_cast<size_t>(index)].profileName = newName;
                  return set.copyWith(std::nullopt, std::move(profiles));
                }));
}

QCoro::Task<Result<CameraProfileEntity>> ProfileRepositoryImpl::deleteProfile(std::string deviceName, int index) {
  return change(deviceName,
                "Failed to delete profile: ", atIndex(deviceName, index, [index](const CameraProfileModel& set) {
                  return set.removeProfile(index);
                }));
}

QCoro::Task<Result<CameraProfileEntity>> ProfileRepositoryImpl::saveProfileWithSettings(std::string deviceName,
                                                                                        ProfileEntity profile) {
  return change(deviceName, "Failed to save profile with settings: ",
                [deviceName, profile](std::optional<CameraProfileModel> set) -> Result<CameraProfileModel> {
                  if (!set) return failure<CameraProfileModel>(notFound(deviceName));
                  std::vector<ProfileEntity> profiles = set->profiles;
                  // The profile is found by its name, not by an index; if several share the name,
                  // the first is replaced. The whole profile is overwritten in its place, settings
                  // included.
                  auto same = std::find_if(profiles.begin(), profiles.end(), [&](const ProfileEntity& p) {
                    return p.profileName == profile.profileName;
                  });
                  if (same == profiles.end()) {
                    return failure<CameraProfileModel>(
                        ProfileFailure("Profile " + profile.profileName + " not found for camera " + deviceName));
                  }
                  *same = profile;
                  return success(set->copyWith(std::nullopt, std::move(profiles)));
                });
}

QCoro::Task<Result<CameraProfileEntity>> ProfileRepositoryImpl::importProfile(std::string deviceName,
                                                                              ProfileEntity profile) {
  return change(deviceName, "Failed to import profile: ", [deviceName, profile](std::optional<CameraProfileModel> set) {
    // As in addProfile, a camera without an entry gets one, where saveProfileWithSettings would
    // fail. The profile is handed on with the name and settings it came with.
    CameraProfileModel base = set ? *set : CameraProfileModel{{.deviceName = deviceName}};
    return success(base.addProfile(profile));
  });
}

}  // namespace kv
