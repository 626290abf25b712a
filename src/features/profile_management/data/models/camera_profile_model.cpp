/*
 * Converts one camera's profile set to and from JSON and offers edits that return a changed copy,
 * leaving the original untouched. Individual profiles are converted through ProfileModel. The
 * default profile is a position in the list, so the edits that change the list also adjust that
 * index.
 */
#include "features/profile_management/data/models/camera_profile_model.h"

#include <algorithm>

#include "features/profile_management/data/models/profile_json_values.h"
#include "features/profile_management/data/models/profile_model.h"

namespace kv {

CameraProfileModel CameraProfileModel::fromJson(const std::string& deviceName, const nlohmann::ordered_json& json) {
  profile_json::requireObject(json, deviceName);
  CameraProfileModel model;
  model.deviceName = deviceName;
  // Taken as stored; it is not compared with the number of profiles read below.
  model.defaultProfileIndex = profile_json::intOr(json, "DefaultProfile", 0, "");
  auto list = json.find("profiles");
  if (list != json.end() && !list->is_null()) {
    if (!list->is_array()) {
      throw ProfileFormatError("\"profiles\" must be an array, not " + profile_json::describe(*list));
    }
    // Keeps the order of the array, since the default index counts by it.
    for (const auto& item : *list) model.profiles.push_back(ProfileModel::fromJson(item).toEntity());
  }
  return model;
}

nlohmann::ordered_json CameraProfileModel::toJson() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ProfileEntity& profile : profiles) list.push_back(ProfileModel::fromEntity(profile).toJson());
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  // ordered_json writes keys in the order of insertion, so the index comes before the list.
  json["DefaultProfile"] = defaultProfileIndex;
  json["profiles"] = std::move(list);
  return json;
}

CameraProfileModel CameraProfileModel::setDefaultProfile(int index) const { return copyWith(index); }

CameraProfileModel CameraProfileModel::addProfile(ProfileEntity profile) const {
  std::vector<ProfileEntity> list = profiles;
  list.push_back(std::move(profile));
  // Adding to a list of two selects index 2, the new last one.
  const int selected = static_cast<int>(list.size()) - 1;
  return copyWith(selected, std::move(list));
}

CameraProfileModel CameraProfileModel::removeProfile(int index) const {
  std::vector<ProfileEntity> list = profiles;
  // The index must be from 0 to size - 1; erasing anywhere else is undefined behaviour.
  list.erase(list.begin() + index);
  const int count = static_cast<int>(list.size());
  int selected = defaultProfileIndex;
  // The count is the one after removal. With four profiles and 3 selected, removing 1 gives 2, the
  // same profile. With 2 selected, removing 0 gives 1 through the second branch. With 1 selected,
  // removing 1 keeps 1, now the next profile.
  if (selected >= count) {
    selected = count - 1;
  } else if (selected > index) {
    selected -= 1;
  }
  // Removing the sole profile makes the selection -1, which is raised to 0.
  return copyWith(std::max(selected, 0), std::move(list));
}

CameraProfileModel CameraProfileModel::copyWith(std::optional<int> newDefaultProfileIndex,
                                                std::optional<std::vector<ProfileEntity>> newProfiles) const {
  // An absent argument keeps the current value, which is how setDefaultProfile() leaves the list
  // alone.
  CameraProfileModel copy = *this;
  if (newDefaultProfileIndex) copy.defaultProfileIndex = *newDefaultProfileIndex;
  if (newProfiles) copy.profiles = std::move(*newProfiles);
  return copy;
}

}  // namespace kv
