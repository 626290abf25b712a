#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <string>

#include "core/platform/cancellation.h"
#include "core/services/retry_service.h"
#include "features/app_update/data/models/app_version_model.h"

namespace kv {

class HttpClient;

// The version file on the download server.
class AppUpdateRemoteDataSource {
 public:
  virtual ~AppUpdateRemoteDataSource() = default;
  // Raises ServerException when the file cannot be had.
  virtual QCoro::Task<AppVersionModel> checkLatestVersion(std::string currentVersion) = 0;
};

// Fetches "/.koviraviewer/.version_info.json" (three attempts, waits of 2 s and 3 s). A source that
// goes away ends its running checks (their callers get ServerException).
class AppUpdateRemoteDataSourceImpl : public AppUpdateRemoteDataSource {
 public:
  static constexpr const char* kVersionInfoPath = "/.koviraviewer/.version_info.json";
  static constexpr int64_t kRequestTimeoutMs = 30000;
  static constexpr int64_t kInitialRetryDelayMs = 2000;
  static constexpr int64_t kMaxVersionFileBytes = 8LL * 1024 * 1024;

  struct Options {
    std::shared_ptr<HttpClient> client;      // an OnDemandHttpClient of its own when empty
    std::function<std::string()> serverUrl;  // DownloadServerSettings::serverUrl when empty
    RetryService::DelayFunction delay;       // a wait the source cancels when it goes away, when empty
    int64_t requestTimeoutMs = kRequestTimeoutMs;
  };

  explicit AppUpdateRemoteDataSourceImpl(std::shared_ptr<HttpClient> client);
  explicit AppUpdateRemoteDataSourceImpl(Options options);
  ~AppUpdateRemoteDataSourceImpl() override;

  QCoro::Task<AppVersionModel> checkLatestVersion(std::string currentVersion) override;

 private:
  QCoro::Task<AppVersionModel> fetchOnce(std::string url, std::string currentVersion);

  Options options_;
  Cancellation cancellation_;
};

}  // namespace kv
