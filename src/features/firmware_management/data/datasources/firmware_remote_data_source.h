#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "core/platform/cancellation.h"
#include "core/services/cache_manager.h"
#include "core/services/retry_service.h"
#include "core/services/shared_requests.h"
#include "features/firmware_management/data/models/camera_modules_model.h"
#include "features/firmware_management/data/models/firmware_list_model.h"

namespace kv {

class HttpClient;

// The camera-module and firmware catalogues.
class FirmwareRemoteDataSource {
 public:
  virtual ~FirmwareRemoteDataSource() = default;
  // Raise ServerException only when neither the server nor the asset copy can be used.
  virtual QCoro::Task<CameraModulesModel> getCameraModules() = 0;
  virtual QCoro::Task<FirmwareListModel> getFirmwareList() = 0;
  // Empties both caches and clears the offline flag.
  virtual void clearCache() = 0;
  // True after a catalogue came from the assets, false after one came from the server.
  virtual bool isOfflineMode() const = 0;
};

// Fetches each catalogue from the download server (three attempts, waits of 1 s and 1.5 s),
// keeps it for 30 minutes, and falls back to the copy among the assets when the server cannot be
// used. Overlapping calls for one address share one fetch, its retries and its outcome. A source
// that goes away ends its running fetches (their callers get ServerException). UI thread only.
class FirmwareRemoteDataSourceImpl : public FirmwareRemoteDataSource {
 public:
  static constexpr const char* kCameraModulesCacheKey = "camera_modules";
  static constexpr const char* kFirmwareListCacheKey = "firmware_list";
  static constexpr const char* kCameraModulesPath = "/.koviraviewer/.camera_modules.json";
  static constexpr const char* kFirmwareListPath = "/.koviraviewer/.firmware_list.json";
  static constexpr const char* kCameraModulesAsset = "assets/firmware/metadata/camera_modules.json";
  static constexpr const char* kFirmwareListAsset = "assets/firmware/metadata/firmware_list_offline.json";
  static constexpr int64_t kRequestTimeoutMs = 30000;
  static constexpr int64_t kInitialRetryDelayMs = 1000;
  static constexpr int64_t kMaxCatalogueBytes = 8LL * 1024 * 1024;

  struct Options {
    std::shared_ptr<HttpClient> client;      // an OnDemandHttpClient of its own when empty
    std::function<std::string()> serverUrl;  // DownloadServerSettings::serverUrl when empty
    RetryService::DelayFunction delay;       // a wait the source cancels when it goes away, when empty
    std::function<int64_t()> clockUs;        // the system clock when empty
    int64_t requestTimeoutMs = kRequestTimeoutMs;
    int64_t maxCatalogueBytes = kMaxCatalogueBytes;
    QString assetRoot;  // AssetPaths::root() when empty
  };

  FirmwareRemoteDataSourceImpl();
  explicit FirmwareRemoteDataSourceImpl(Options options);
  ~FirmwareRemoteDataSourceImpl() override;

  QCoro::Task<CameraModulesModel> getCameraModules() override;
  QCoro::Task<FirmwareListModel> getFirmwareList() override;
  void clearCache() override;
  bool isOfflineMode() const override { return isOfflineMode_; }

 private:
  struct Catalogue;
  template <class Model>
  QCoro::Task<Model> load(const Catalogue& catalogue, CacheManager<Model>& cache, SharedRequests<Model>& fetches);
  template <class Model>
  QCoro::Task<Model> fetchOrFallBack(const Catalogue& catalogue, std::string url, CacheManager<Model>& cache);
  template <class Model>
  QCoro::Task<Model> fetchOnce(const Catalogue& catalogue, std::string url, CacheManager<Model>& cache);
  template <class Model>
  Model loadFromAssets(const Catalogue& catalogue, CacheManager<Model>& cache);

  Options options_;
  CacheManager<CameraModulesModel> cameraModulesCache_;
  CacheManager<FirmwareListModel> firmwareListCache_;
  bool isOfflineMode_ = false;
  Cancellation cancellation_;
  SharedRequests<CameraModulesModel> cameraModulesFetches_;
  SharedRequests<FirmwareListModel> firmwareListFetches_;
};

}  // namespace kv
