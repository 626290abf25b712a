/*
 * Downloads a firmware file to a save path and reports the outcome as a Result. downloadFirmware
 * checks its arguments and hands downloadOnce to the retry service; each attempt streams the body
 * through a sink into a pending file, and only the last step puts that file in place. The sink
 * cannot throw its reasons through the client, so it records them, and downloadOnce turns them
 * into a ServerException once the transfer has returned. Those exceptions drive the retries and
 * end as the failure's message.
 */
#include "features/firmware_management/data/repositories/firmware_download_repository_impl.h"

#include <QDir>
#include <QFileInfo>

#include "core/errors/exceptions.h"
#include "core/platform/text_forms.h"
#include "core/services/error_message_service.h"
#include "core/services/on_demand_http_client.h"
#include "core/services/remote_url_policy.h"
#include "core/utils/app_log.h"
#include "core/utils/atomic_file_writer.h"

namespace kv {

namespace {

constexpr const char* kTag = "FirmwareDownloadRepository";
constexpr const char* kDownloadResource = "firmware download";

// Writes the body of a 200 reply into a new file as it arrives; puts it in place only when asked.
class FirmwareFileSink : public HttpBodySink {
 public:
  FirmwareFileSink(QString path, int64_t maxBytes) : maxBytes_(maxBytes), file_(std::move(path)) {}

  bool begin(int statusCode, std::optional<int64_t> contentLength) override {
    // Refusing here keeps an error page out of the firmware file; downloadOnce reports the status
    // afterwards.
    if (statusCode != 200) return false;
    if (contentLength && *contentLength > maxBytes_) {
      tooLarge_ = true;
      return false;
    }
    // The folder and the file are made only now, so a reply refused above leaves nothing on disk.
    const QDir folder = QFileInfo(file_.path()).dir();
    if (!folder.exists()) {
      devLogInfo("FirmwareDownload: Creating directory: " + folder.path().toStdString(), kTag);
      if (!folder.mkpath(QStringLiteral("."))) {
        fileError_ = "Unable to create directory: " + folder.path().toStdString();
        return false;
      }
    }
    if (auto opened = file_.open(); opened.isLeft()) {
      fileError_ = opened.leftValue().message;
      return false;
    }
    return true;
  }

  bool write(const char* data, int64_t size) override {
    // Needed besides the check in begin, since a reply may carry no Content-Length. With a limit
    // of 1000 and 900 bytes written, a piece of 100 still fits and one of 101 is refused before
    // any of it is stored.
    if (file_.bytesWritten() + size > maxBytes_) {
      tooLarge_ = true;
      return false;
    }
    if (auto appended = file_.append(QByteArrayView(data, size)); appended.isLeft()) {
      fileError_ = appended.leftValue().message;
      return false;
    }
    return true;
  }

  int64_t written() const { return file_.bytesWritten(); }
  bool tooLarge() const { return tooLarge_; }
  const std::optional<std::string>& fileError() const { return fileError_; }

  // The length of what was written so far, as the file system sees it.
  int64_t writtenFileSize() const { return file_.writtenFileSize(); }
  FileWriteResult commit() { return file_.commit(); }

 private:
  int64_t maxBytes_;
  AtomicFileWriter file_;
  bool tooLarge_ = false;
  std::optional<std::string> fileError_;
};

// An attempt cut by the rate floor: the server is that slow, so the download ends with it.
class DownloadTooSlowException : public ServerException {
 public:
  using ServerException::ServerException;
};

// Tells the retry service which errors end the download at once. Rethrowing is the way to see the
// type behind the pointer, which must not be null.
bool isDownloadTooSlow(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DownloadTooSlowException&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string transportErrorText(const HttpException& error) {
  switch (error.kind()) {
    case HttpException::Kind::connection:
    // Shares the text of a broken connection; the difference lies in the exception type that
    // downloadOnce throws.
    case HttpException::Kind::tooSlow:
      return std::string(
                 "Network connection failed during download. Please check your internet connection. "
                 "Details: ") +
             error.what();
    case HttpException::Kind::protocol:
      return std::string("HTTP error during firmware download: ") + error.what();
    default:
      return ErrorMessageService::getNetworkErrorMessage(kDownloadResource, error.what());
  }
}

// Only called for a status other than 200. A 503 gets the server text with its number, while a 403
// falls through to the general message.
std::string statusErrorText(int statusCode, const std::string& url) {
  if (statusCode == 404) return "Firmware file not found at URL: " + url;
  if (statusCode >= 500) {
    return "Server error while downloading firmware (" + std::to_string(statusCode) + "). Please try again later.";
  }
  return ErrorMessageService::getHttpErrorMessage(kDownloadResource, statusCode);
}

}  // namespace

std::string byteLimitText(int64_t bytes) {
  constexpr int64_t kKiB = 1024;
  constexpr int64_t kMiB = 1024 * kKiB;
  // Uses the largest unit that divides evenly, so nothing is rounded: 268435456 gives "256 MiB",
  // 4096 gives "4 KiB", 1536 gives "1536 bytes". Zero divides by both units, hence the test for a
  // positive value.
  if (bytes > 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes > 0 && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

namespace {

FirmwareDownloadRepositoryImpl::Options downloadOptionsWith(std::shared_ptr<HttpClient> client) {
  FirmwareDownloadRepositoryImpl::Options options;
  options.client = std::move(client);
  return options;
}

}  // namespace

FirmwareDownloadRepositoryImpl::FirmwareDownloadRepositoryImpl(std::shared_ptr<HttpClient> client)
    : FirmwareDownloadRepositoryImpl(downloadOptionsWith(std::move(client))) {}

FirmwareDownloadRepositoryImpl::FirmwareDownloadRepositoryImpl(Options options) : options_(std::move(options)) {
  // downloadOnce uses the client without a test, so an empty one is replaced here for both
  // constructors.
  if (!options_.client) options_.client = std::make_shared<OnDemandHttpClient>();
}

// The arguments are taken by value because the coroutine may still need them after the caller's
// strings are gone. The attempts hold this, so the repository must live until the task has
// finished.
QCoro::Task<Result<std::string>> FirmwareDownloadRepositoryImpl::downloadFirmware(std::string savePath,
                                                                                  std::string url) {
  if (url.empty()) co_return failure<std::string>(ServerFailure("Download URL cannot be empty"));
  if (savePath.empty()) co_return failure<std::string>(ServerFailure("Save path cannot be empty"));
  // Runs before the retries, so a bad argument fails at once without waits or network traffic.
  if (!isAllowedRemoteUrl(url)) co_return failure<std::string>(ServerFailure("Invalid download URL format: " + url));
  try {
    // The task is made in a statement of its own: no temporaries live across the await.
    std::function<QCoro::Task<std::string>()> attempt = [this, savePath, url]() { return downloadOnce(savePath, url); };
    auto retried = RetryService::executeWithRetry<std::string>(std::move(attempt), kInitialRetryDelayMs,
                                                               kDownloadResource, options_.delay, isDownloadTooSlow);
    std::string saved = co_await std::move(retried);
    co_return success(std::move(saved));
  } catch (const ServerException& error) {
    // These messages are already worded for the user and pass unchanged; anything else gets a
    // prefix below. Either way the caller receives a failure, not an exception.
    co_return failure<std::string>(ServerFailure(error.message()));
  } catch (...) {
    co_return failure<std::string>(
        ServerFailure("Failed to download firmware: " + errorText(std::current_exception())));
  }
}

QCoro::Task<std::string> FirmwareDownloadRepositoryImpl::downloadOnce(std::string savePath, std::string url) {
  // Each attempt gets a sink of its own, so a retry starts from the first byte and does not
  // resume. Every throw below destroys it uncommitted. It lives in the coroutine's frame, which
  // keeps it valid while the client writes to it across the await.
  FirmwareFileSink sink(QString::fromStdString(savePath), options_.maxFirmwareBytes);
  HttpRequest request;
  request.url = QUrl(QString::fromStdString(url), QUrl::StrictMode);
  // identity: the body is the file itself, so its length can be checked against Content-Length.
  request.headers = {{"Accept", "*/*"}, {"User-Agent", "KoviraViewer/1.0"}, {"Accept-Encoding", "identity"}};
  request.timeoutMs = options_.downloadTimeoutMs;
  request.stallTimeoutMs = options_.downloadStallTimeoutMs;
  request.minRateWindowMs = options_.downloadRateWindowMs;
  request.minBytesPerSecond = options_.downloadMinBytesPerSecond;
  request.maxBodyBytes = options_.maxFirmwareBytes;

  HttpResponse response;
  try {
    auto pending = options_.client->send(std::move(request), sink);
    response = co_await std::move(pending);
  } catch (const HttpException& error) {
    // The separate type is what isDownloadTooSlow recognises; as a plain ServerException this
    // would be tried again.
    if (error.kind() == HttpException::Kind::tooSlow) throw DownloadTooSlowException(transportErrorText(error));
    throw ServerException(transportErrorText(error));
  }
  // The sink's reasons come before the checks on length, because a refused body is short or empty
  // and would otherwise be reported as such.
  if (sink.fileError()) {
    throw ServerException("Failed to save firmware file. Please check file permissions and disk space. Details: " +
                          *sink.fileError());
  }
  if (sink.tooLarge()) {
    throw ServerException("Firmware file is too large (limit " + byteLimitText(options_.maxFirmwareBytes) + ")");
  }
  if (response.statusCode != 200) throw ServerException(statusErrorText(response.statusCode, url));

  const int64_t received = sink.written();
  if (received == 0) throw ServerException("Downloaded file is empty");
  // Catches a body cut short: 5000 announced and 4200 received fails. Without a Content-Length
  // there is nothing to compare.
  if (response.contentLength && *response.contentLength != received) {
    throw ServerException("File size mismatch. Expected: " + std::to_string(*response.contentLength) +
                          ", Got: " + std::to_string(received));
  }
  devLogInfo("FirmwareDownload: Writing " + std::to_string(received) + " bytes to: " + savePath, kTag);
  const int64_t fileSize = sink.writtenFileSize();
  // Compares the sink's own count with the length the file system reports, so bytes that did not
  // reach the file are noticed before the commit.
  if (fileSize != received) {
    throw ServerException("File size mismatch. Expected: " + std::to_string(received) +
                          ", Got: " + std::to_string(fileSize));
  }
  // Has to stay last: from here on the new file stands under the final name, and a check that
  // failed later could not bring back an earlier one.
  if (auto committed = sink.commit(); committed.isLeft()) {
    throw ServerException("Failed to save firmware file. Please check file permissions and disk space. Details: " +
                          committed.leftValue().message);
  }
  devLogInfo("FirmwareDownload: File saved successfully - Size: " + std::to_string(fileSize) + " bytes at: " + savePath,
             kTag);
  co_return savePath;
}

}  // namespace kv
