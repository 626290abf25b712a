#pragma once

#include <qcoro/qcorotask.h>
#include <string>

#include "core/errors/failures.h"
#include "features/profile_management/domain/entities/profile_entity.h"

namespace kv {

// Writes one saved profile to a JSON file (two-space indentation), replacing a file at the path;
// the folder must exist. The file is replaced whole or not at all.
class ExportProfileUseCase {
 public:
  virtual ~ExportProfileUseCase() = default;
  virtual QCoro::Task<Result<Unit>> call(ProfileEntity profile, std::string filePath);
};

}  // namespace kv
