#pragma once

#include <memory>
#include <string>

#include "features/profile_management/domain/repositories/profile_repository.h"

namespace kv {

// Reads one profile from a JSON file with strict checks of its layout, appends it to the
// camera's set and selects it. A bad file changes nothing.
class ImportProfileUseCase {
 public:
  explicit ImportProfileUseCase(std::shared_ptr<ProfileRepository> repository) : repository_(std::move(repository)) {}
  virtual ~ImportProfileUseCase() = default;
  // The set after the import.
  virtual QCoro::Task<Result<CameraProfileEntity>> call(std::string filePath, std::string deviceName);

 private:
  std::shared_ptr<ProfileRepository> repository_;
};

}  // namespace kv
