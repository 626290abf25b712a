#pragma once

#include <qcoro/qcorotask.h>
#include <string>

#include "core/errors/failures.h"

namespace kv {

// Downloads a firmware file to a path and proves that the whole file arrived.
class FirmwareDownloadRepository {
 public:
  virtual ~FirmwareDownloadRepository() = default;
  // A ServerFailure or savePath; never raises.
  virtual QCoro::Task<Result<std::string>> downloadFirmware(std::string savePath, std::string url) = 0;
};

}  // namespace kv
