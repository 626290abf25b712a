#include "features/firmware_management/data/datasources/firmware_remote_data_source.h"

#include <QFile>

#include "core/errors/exceptions.h"
#include "core/platform/text_forms.h"
#include "core/services/download_server_settings.h"
#include "core/services/error_message_service.h"
#include "core/services/on_demand_http_client.h"
#include "core/services/remote_url_policy.h"
#include "core/utils/app_log.h"
#include "core/utils/asset_paths.h"
#include "core/utils/bounded_json.h"
#include "features/firmware_management/data/datasources/firmware_catalogue_checks.h"

namespace kv {

namespace {

constexpr const char* kTag = "FirmwareRemoteDataSource";

json decodeObject(const QByteArray& text, const std::string& invalidJsonText, const std::string& resource) {
  json decoded;
  try {
    decoded = parseBoundedJson<json>(std::string_view(text.constData(), static_cast<size_t>(text.size())));
  } catch (const json::parse_error& error) {
    throw ServerException(invalidJsonText + error.what());
  }
  if (!decoded.is_object()) throw std::runtime_error("FormatException: the " + resource + " JSON is not an object");
  return decoded;
}

}  // namespace

// The fixed names and texts of one catalogue.
struct FirmwareRemoteDataSourceImpl::Catalogue {
  const char* cacheKey;
  const char* path;
  const char* resource;
  const char* asset;
  const char* invalidJsonText;
  const char* fetchFailedLog;
  const char* assetLoadingLog;
  const char* assetLoadedLog;
  const char* assetFailedLog;
  const char* assetFailedText;
  void (*validate)(const json&);
};

namespace {

const char* const kContactSupport = "Please contact support if this issue persists. Details: ";

}  // namespace

FirmwareRemoteDataSourceImpl::FirmwareRemoteDataSourceImpl() : FirmwareRemoteDataSourceImpl(Options{}) {}

FirmwareRemoteDataSourceImpl::FirmwareRemoteDataSourceImpl(Options options)
    : options_(std::move(options)), cameraModulesCache_(options_.clockUs), firmwareListCache_(options_.clockUs) {
  if (!options_.client) options_.client = std::make_shared<OnDemandHttpClient>();
  if (!options_.serverUrl) options_.serverUrl = [] { return DownloadServerSettings::serverUrl(); };
  if (!options_.delay) options_.delay = [cancellation = cancellation_](int64_t ms) { return cancellation.delay(ms); };
  if (options_.assetRoot.isEmpty()) options_.assetRoot = AssetPaths::root();
}

FirmwareRemoteDataSourceImpl::~FirmwareRemoteDataSourceImpl() {
  // Fetches still running end here, while everything they use exists: the retry waits first, then
  // the requests (ended by the client when this source was its only owner).
  cancellation_.cancel();
  options_.client.reset();
}

template <class Model>
QCoro::Task<Model> FirmwareRemoteDataSourceImpl::fetchOnce(const Catalogue& catalogue, std::string url,
                                                           CacheManager<Model>& cache) {
  const Cancellation cancellation = cancellation_;
  try {
    HttpRequest request;
    request.url = QUrl(QString::fromStdString(url));
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.timeoutMs = options_.requestTimeoutMs;
    request.maxBodyBytes = options_.maxCatalogueBytes;
    auto pending = options_.client->get(std::move(request));
    const auto [status, body] = co_await std::move(pending);
    cancellation.throwIfCancelled();
    if (status != 200) throw ServerException(ErrorMessageService::getHttpErrorMessage(catalogue.resource, status));
    const json decoded =
        decodeObject(body, catalogue.invalidJsonText + std::string(kContactSupport), catalogue.resource);
    catalogue.validate(decoded);
    Model model = Model::fromJson(decoded);
    cache.put(catalogue.cacheKey, model);
    co_return model;
  } catch (const CancelledError&) {
    throw;
  } catch (const ServerException&) {
    throw;
  } catch (...) {
    if (cancellation.isCancelled()) throw CancelledError();
    // The sentence below names a kind of failure only; the log keeps the cause itself.
    devLogWarning("Fetching the " + std::string(catalogue.resource) + " from " + url +
                      " failed: " + errorText(std::current_exception()),
                  kTag);
    throw ServerException(ErrorMessageService::getNetworkErrorMessage(catalogue.resource, std::current_exception()));
  }
}

template <class Model>
Model FirmwareRemoteDataSourceImpl::loadFromAssets(const Catalogue& catalogue, CacheManager<Model>& cache) {
  devLogInfo(catalogue.assetLoadingLog, kTag);
  try {
    QFile file(options_.assetRoot + '/' + catalogue.asset);
    if (!file.open(QIODevice::ReadOnly)) {
      throw Exception("Unable to load asset: " + std::string(catalogue.asset) + " (" +
                      file.errorString().toStdString() + ")");
    }
    const json decoded =
        decodeObject(file.readAll(), catalogue.invalidJsonText + std::string(kContactSupport), catalogue.resource);
    catalogue.validate(decoded);
    Model model = Model::fromJson(decoded);
    cache.put(catalogue.cacheKey, model);
    isOfflineMode_ = true;
    devLogInfo(catalogue.assetLoadedLog, kTag);
    return model;
  } catch (...) {
    devLogError(catalogue.assetFailedLog + errorText(std::current_exception()), kTag);
    throw ServerException(catalogue.assetFailedText);
  }
}

template <class Model>
QCoro::Task<Model> FirmwareRemoteDataSourceImpl::fetchOrFallBack(const Catalogue& catalogue, std::string url,
                                                                 CacheManager<Model>& cache) {
  const Cancellation cancellation = cancellation_;
  std::optional<Model> fetched;
  try {
    // A refused address is not worth the retries: nothing is sent.
    if (!isAllowedRemoteUrl(url)) {
      throw ServerException("Refused download server address (only https, or http to this machine): " + url);
    }
    // The task is made in a statement of its own: no temporaries live across the await.
    std::function<QCoro::Task<Model>()> attempt = [this, &catalogue, &cache, url]() {
      return fetchOnce<Model>(catalogue, url, cache);
    };
    auto retried = RetryService::executeWithRetry<Model>(std::move(attempt), kInitialRetryDelayMs, catalogue.resource,
                                                         options_.delay);
    fetched = co_await std::move(retried);
  } catch (...) {
    if (!cancellation.isCancelled())
      devLogWarning(catalogue.fetchFailedLog + errorText(std::current_exception()), kTag);
  }
  // The source is going away: nothing of it is touched any more.
  cancellation.throwIfCancelled();
  if (!fetched) co_return loadFromAssets(catalogue, cache);
  if constexpr (std::is_same_v<Model, CameraModulesModel>) {
    if (fetched->series.empty()) {
      devLogInfo("Camera modules from remote is empty, falling back to offline mode", kTag);
      co_return loadFromAssets(catalogue, cache);
    }
  }
  isOfflineMode_ = false;
  co_return std::move(*fetched);
}

template <class Model>
QCoro::Task<Model> FirmwareRemoteDataSourceImpl::load(const Catalogue& catalogue, CacheManager<Model>& cache,
                                                      SharedRequests<Model>& fetches) {
  if (auto cached = cache.get(catalogue.cacheKey)) co_return std::move(*cached);
  std::string url = options_.serverUrl() + catalogue.path;
  // Callers that miss the cache while this address is being fetched share that fetch.
  typename SharedRequests<Model>::Work work = [this, &catalogue, &cache, url]() {
    return fetchOrFallBack<Model>(catalogue, url, cache);
  };
  auto shared = fetches.request(std::move(url), std::move(work));
  try {
    co_return co_await std::move(shared);
  } catch (const CancelledError&) {
    throw ServerException("The " + std::string(catalogue.resource) + " fetch was cancelled");
  }
}

QCoro::Task<CameraModulesModel> FirmwareRemoteDataSourceImpl::getCameraModules() {
  static const Catalogue catalogue{
      kCameraModulesCacheKey,
      kCameraModulesPath,
      "camera modules",
      kCameraModulesAsset,
      "Invalid JSON format in camera modules configuration. ",
      "Failed to fetch camera modules from remote, trying offline mode: ",
      "Loading camera modules from assets (offline mode)",
      "Successfully loaded camera modules from assets",
      "Failed to load camera modules from assets: ",
      "Failed to load camera modules. Please check your internet connection or ensure offline firmware data is "
      "available.",
      &validateCameraModulesJson};
  co_return co_await load<CameraModulesModel>(catalogue, cameraModulesCache_, cameraModulesFetches_);
}

QCoro::Task<FirmwareListModel> FirmwareRemoteDataSourceImpl::getFirmwareList() {
  static const Catalogue catalogue{
      kFirmwareListCacheKey,
      kFirmwareListPath,
      "firmware list",
      kFirmwareListAsset,
      "Invalid JSON format in firmware list configuration. ",
      "Failed to fetch firmware list from remote, trying offline mode: ",
      "Loading firmware list from assets (offline mode)",
      "Successfully loaded firmware list from assets",
      "Failed to load firmware list from assets: ",
      "Failed to load firmware list. Please check your internet connection or ensure offline firmware data is "
      "available.",
      &validateFirmwareListJson};
  co_return co_await load<FirmwareListModel>(catalogue, firmwareListCache_, firmwareListFetches_);
}

void FirmwareRemoteDataSourceImpl::clearCache() {
  cameraModulesCache_.clear();
  firmwareListCache_.clear();
  isOfflineMode_ = false;
  devLogInfo("Cleared firmware cache and reset offline mode flag", kTag);
}

}  // namespace kv
