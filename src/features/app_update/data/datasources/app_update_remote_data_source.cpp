/*
 * Fetches the version file in two layers: checkLatestVersion settles the address and hands the
 * work to the retry service, and fetchOnce makes one request and turns the reply into a model.
 * Both depend on one Cancellation, which the destructor sets; inside it shows as CancelledError,
 * and the caller sees a ServerException.
 */
#include "features/app_update/data/datasources/app_update_remote_data_source.h"

#include "core/errors/exceptions.h"
#include "core/platform/text_forms.h"
#include "core/services/download_server_settings.h"
#include "core/services/error_message_service.h"
#include "core/services/on_demand_http_client.h"
#include "core/services/remote_url_policy.h"
#include "core/utils/app_log.h"
#include "core/utils/bounded_json.h"

namespace kv {

namespace {

constexpr const char* kResource = "app version check";
constexpr const char* kTag = "AppUpdateRemoteDataSource";

}  // namespace

namespace {

// Sets the client only; the callables stay empty so that the Options constructor fills in their
// defaults.
AppUpdateRemoteDataSourceImpl::Options optionsWith(std::shared_ptr<HttpClient> client) {
  AppUpdateRemoteDataSourceImpl::Options options;
  options.client = std::move(client);
  return options;
}

}  // namespace

AppUpdateRemoteDataSourceImpl::AppUpdateRemoteDataSourceImpl(std::shared_ptr<HttpClient> client)
    : AppUpdateRemoteDataSourceImpl(optionsWith(std::move(client))) {}

AppUpdateRemoteDataSourceImpl::AppUpdateRemoteDataSourceImpl(Options options) : options_(std::move(options)) {
  if (!options_.client) options_.client = std::make_shared<OnDemandHttpClient>();
  if (!options_.serverUrl) options_.serverUrl = [] { return DownloadServerSettings::serverUrl(); };
  // Set in the body because cancellation_ is declared after options_ and does not exist yet while
  // options_ is initialised. The lambda holds a copy of the Cancellation instead of this, so a
  // wait does not reach into a destroyed source.
  if (!options_.delay) options_.delay = [cancellation = cancellation_](int64_t ms) { return cancellation.delay(ms); };
}

AppUpdateRemoteDataSourceImpl::~AppUpdateRemoteDataSourceImpl() {
  // Checks still running end here: the retry waits first, then the requests (ended by the client
  // when this source was its only owner).
  cancellation_.cancel();
  // Dropped after the cancel: fetchOnce reads the flag to tell an ended request from a network
  // failure, which it would log and report as a ServerException.
  options_.client.reset();
}

QCoro::Task<AppVersionModel> AppUpdateRemoteDataSourceImpl::checkLatestVersion(std::string currentVersion) {
  // Read once per check, so all attempts go to the same address even if the setting changes
  // between them.
  const std::string url = options_.serverUrl() + kVersionInfoPath;
  // A refused address is not worth the retries: nothing is sent.
  if (!isAllowedRemoteUrl(url)) {
    throw ServerException(ErrorMessageService::getNetworkErrorMessage(
        kResource, "Refused download server address (only https, or http to this machine): " + url));
  }
  // The task is made in a statement of its own: no temporaries live across the await.
  std::function<QCoro::Task<AppVersionModel>()> attempt = [this, url, currentVersion]() {
    // Both strings are passed by value, so each attempt's coroutine owns its copies.
    return fetchOnce(url, currentVersion);
  };
  auto retried = RetryService::executeWithRetry<AppVersionModel>(std::move(attempt), kInitialRetryDelayMs, kResource,
                                                                 options_.delay);
  try {
    co_return co_await std::move(retried);
  } catch (const CancelledError&) {
    throw ServerException("The app version check was cancelled");
  }
}

QCoro::Task<AppVersionModel> AppUpdateRemoteDataSourceImpl::fetchOnce(std::string url, std::string currentVersion) {
  // The source may be destroyed during the await, so the code after it uses this copy, the
  // parameters and constants, and no members.
  const Cancellation cancellation = cancellation_;
  try {
    HttpRequest request;
    request.url = QUrl(QString::fromStdString(url));
    request.headers = {{"Accept", "application/json"}, {"User-Agent", "KoviraViewer/1.0"}};
    request.timeoutMs = options_.requestTimeoutMs;
    request.maxBodyBytes = kMaxVersionFileBytes;
    auto pending = options_.client->get(std::move(request));
    const auto [status, body] = co_await std::move(pending);
    // Comes before the status test, so that a cancelled check is not reported as an HTTP error.
    cancellation.throwIfCancelled();
    // Other success codes fail too: a 204 has no version file to read.
    if (status != 200) throw ServerException(ErrorMessageService::getHttpErrorMessage(kResource, status));
    const json decoded = parseBoundedJson<json>(std::string_view(body.constData(), static_cast<size_t>(body.size())));
    if (!decoded.is_object()) throw std::runtime_error("FormatException: the version file is not a JSON object");
    co_return AppVersionModel::fromJson(decoded, currentVersion);
  } catch (const CancelledError&) {
    throw;
  } catch (const ServerException&) {
    // Already carries its final message; the handler below would replace it with a network one.
    throw;
  } catch (...) {
    // A client that is dropped may fail with an error of its own; the flag turns that into a
    // cancellation.
    if (cancellation.isCancelled()) throw CancelledError();
    // The sentence below names a kind of failure only; the log keeps the cause itself.
    devLogWarning("Fetching the version file from " + url + " failed: " + errorText(std::current_exception()), kTag);
    throw ServerException(ErrorMessageService::getNetworkErrorMessage(kResource, std::current_exception()));
  }
}

}  // namespace kv
