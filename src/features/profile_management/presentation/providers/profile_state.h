#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/errors/failures.h"
#include "features/profile_management/domain/entities/camera_profile_entity.h"

namespace kv {

// A camera's profile set as a state holder publishes it: loading, data (a set, or none when the
// store has no entry for the camera) or error (the failure). Loading keeps no previous set.
class ProfileSetState {
 public:
  enum class Kind { loading, data, error };

  static ProfileSetState loading() { return ProfileSetState(Kind::loading, std::nullopt, std::nullopt); }
  static ProfileSetState data(std::optional<CameraProfileEntity> set) {
    return ProfileSetState(Kind::data, std::move(set), std::nullopt);
  }
  static ProfileSetState error(Failure failure) {
    return ProfileSetState(Kind::error, std::nullopt, std::move(failure));
  }

  Kind kind() const { return kind_; }
  bool isLoading() const { return kind_ == Kind::loading; }
  bool hasData() const { return kind_ == Kind::data; }
  bool hasError() const { return kind_ == Kind::error; }
  // The set of a data state; none otherwise.
  const std::optional<CameraProfileEntity>& profileSet() const { return set_; }
  const std::optional<Failure>& failure() const { return failure_; }

  bool operator==(const ProfileSetState&) const = default;

 private:
  ProfileSetState(Kind kind, std::optional<CameraProfileEntity> set, std::optional<Failure> failure)
      : kind_(kind), set_(std::move(set)), failure_(std::move(failure)) {}

  Kind kind_;
  std::optional<CameraProfileEntity> set_;
  std::optional<Failure> failure_;
};

// The values derived from a profile set state.
namespace profile_state {
// The set's selected index; -1 while loading, on error or without a set.
int defaultProfileIndex(const ProfileSetState& state);
// Only a data set whose selected index is in range and names a saved profile can be activated.
bool selectedProfileActivatable(const ProfileSetState& state);
// The set's names in order; empty while loading, on error or without a set.
std::vector<std::string> profileNames(const ProfileSetState& state);
}  // namespace profile_state

}  // namespace kv
