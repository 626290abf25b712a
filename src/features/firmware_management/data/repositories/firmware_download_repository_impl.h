#pragma once

#include <memory>

#include "core/services/retry_service.h"
#include "features/firmware_management/domain/repositories/firmware_download_repository.h"

namespace kv {

class HttpClient;

// Streams the body of a firmware URL through the atomic file writer to the save path (three
// attempts, waits of 2 s and 3 s). The file appears under its name only after every check passed:
// status 200, a body that is not empty, no more than the size limit, as long as its
// Content-Length, written whole. An earlier file of that name stays as it was otherwise. An
// attempt that receives nothing for kDownloadStallTimeoutMs, or less than
// kDownloadMinBytesPerSecond on average over any kDownloadRateWindowMs, fails as a broken
// connection. The rate window holds several bursts of a server that sends in bursts up to the
// silence bound apart, so one whose average is above the floor is not cut. An attempt the rate
// floor cut is not repeated: a trickle ends the download about one rate window after it began.
class FirmwareDownloadRepositoryImpl : public FirmwareDownloadRepository {
 public:
  static constexpr int64_t kDownloadTimeoutMs = 600000;
  static constexpr int64_t kDownloadStallTimeoutMs = 30000;
  static constexpr int64_t kDownloadRateWindowMs = 120000;
  static constexpr int64_t kDownloadMinBytesPerSecond = 1024;
  static constexpr int64_t kInitialRetryDelayMs = 2000;
  static constexpr int64_t kMaxFirmwareBytes = 256LL * 1024 * 1024;

  struct Options {
    std::shared_ptr<HttpClient> client;  // an OnDemandHttpClient of its own when empty
    RetryService::DelayFunction delay;   // kv::delay when empty
    int64_t downloadTimeoutMs = kDownloadTimeoutMs;
    int64_t downloadStallTimeoutMs = kDownloadStallTimeoutMs;
    int64_t downloadRateWindowMs = kDownloadRateWindowMs;
    int64_t downloadMinBytesPerSecond = kDownloadMinBytesPerSecond;
    int64_t maxFirmwareBytes = kMaxFirmwareBytes;
  };

  explicit FirmwareDownloadRepositoryImpl(std::shared_ptr<HttpClient> client);
  explicit FirmwareDownloadRepositoryImpl(Options options);

  QCoro::Task<Result<std::string>> downloadFirmware(std::string savePath, std::string url) override;

 private:
  QCoro::Task<std::string> downloadOnce(std::string savePath, std::string url);

  Options options_;
};

// "256 MiB", "4 KiB" or "1000 bytes".
std::string byteLimitText(int64_t bytes);

}  // namespace kv
