#pragma once

#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "core/errors/failures.h"
#include "features/firmware_management/domain/entities/firmware_item_entity.h"
#include "features/firmware_management/domain/entities/firmware_type.h"

namespace kv {

// Catalogue releases for a camera's module and firmware kind.
class FirmwareRepository {
 public:
  virtual ~FirmwareRepository() = default;
  // The stable releases, then (with includeBeta) the beta ones; a ServerFailure when there are
  // none or the catalogues cannot be had. Never raises.
  virtual QCoro::Task<Result<std::vector<FirmwareItemEntity>>> getFirmwareForModule(std::string module,
                                                                                    FirmwareType firmwareType,
                                                                                    bool includeBeta) = 0;
};

}  // namespace kv
