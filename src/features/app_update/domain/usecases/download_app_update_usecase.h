#pragma once

#include <memory>

#include "features/app_update/domain/repositories/app_update_repository.h"

namespace kv {

// Registered with the update repository; it offers no operation.
class DownloadAppUpdateUseCase {
 public:
  explicit DownloadAppUpdateUseCase(std::shared_ptr<AppUpdateRepository> repository)
      : repository_(std::move(repository)) {}

 private:
  std::shared_ptr<AppUpdateRepository> repository_;
};

}  // namespace kv
