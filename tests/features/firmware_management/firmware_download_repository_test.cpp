/*
 * Runs firmware downloads against a local HTTP server and checks the saved bytes, the exact
 * failure sentences, the number of requests and the waits between attempts. The fixture wraps the
 * network client in a counting one and replaces the retry delay with a function that records each
 * wait. Tests about time limits build a second repository with their own options on the same
 * server and folder. Where a download fails after its requests have begun, an earlier file is put
 * at the target beforehand and must afterwards be the only file there, with its bytes unchanged.
 */
#include "features/firmware_management/data/repositories/firmware_download_repository_impl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "core/services/network_http_client.h"
#include "features/firmware_management/domain/usecases/download_firmware_usecase.h"
#include "support/event_loop.h"
#include "support/local_http_server.h"
#include "support/recorded_delays.h"

namespace kv {
namespace {

using kvtest::LocalHttpServer;
using Response = LocalHttpServer::Response;

// Small enough that a body over the limit costs little to send, and a whole number of KiB, so the
// failure text reads "4 KiB".
constexpr int64_t kLimitBytes = 4096;
const QByteArray kEarlierFile = "earlier firmware";

// The real client, counting the requests the repository sends. Qt may resend a GET of a reply
// the client has already abandoned (a body over the limit) when the server closes the connection
// at that moment, so the server can see more requests than were sent.
class CountingHttpClient : public HttpClient {
 public:
  // Counts before handing the request on, so an attempt that fails inside the real client is
  // counted as well.
  QCoro::Task<HttpResponse> send(HttpRequest request, HttpBodySink& sink) override {
    ++sent;
    return inner.send(std::move(request), sink);
  }
  NetworkHttpClient inner{remoteUrlChecks()};
  int sent = 0;
};

class FirmwareDownloadRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FirmwareDownloadRepositoryImpl::Options options;
    // The repository and the fixture share this client, which is how a test can read and reset the
    // count of sent requests.
    options.client = client;
    options.delay = delays.function();
    options.downloadTimeoutMs = 20000;
    options.maxFirmwareBytes = kLimitBytes;
    repository = std::make_shared<FirmwareDownloadRepositoryImpl>(options);
    // The two folders in this path do not exist yet. Either the download creates them or
    // writeEarlierFile does.
    savePath = folder.path() + "/nested/folder/KV0821_UVC_v24.04.18.img";
  }

  Result<std::string> download(const std::string& url, const QString& path) {
    return kvtest::run(repository->downloadFirmware(path.toStdString(), url), 60000);
  }
  // Can be called again in a loop: mkpath accepts an existing folder, and opening for writing
  // alone cuts the file to nothing first, so leftovers of the previous case are gone.
  void writeEarlierFile() {
    QDir().mkpath(QFileInfo(savePath).path());
    QFile file(savePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kEarlierFile);
  }
  QByteArray savedBytes() const {
    QFile file(savePath);
    // The marker tells a missing file from an empty one, which would otherwise both give no bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
  }
  // Only the earlier file is there: no partial file under the name, no temporary file left.
  void expectOnlyTheEarlierFile(const std::string& label) {
    EXPECT_EQ(savedBytes(), kEarlierFile) << label;
    // Hidden files are listed too, so a temporary file with a leading dot would also be found.
    EXPECT_EQ(QDir(QFileInfo(savePath).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(savePath).fileName()})
        << label;
  }

  LocalHttpServer server;
  std::shared_ptr<CountingHttpClient> client = std::make_shared<CountingHttpClient>();
  kvtest::RecordedDelays delays;
  QTemporaryDir folder;
  QString savePath;
  std::shared_ptr<FirmwareDownloadRepositoryImpl> repository;
};

TEST_F(FirmwareDownloadRepositoryTest, WritesTheExactBytesIntoANewFolderWithBothHeaders) {
  Response file;
  // Exactly the limit, which must still be accepted; the next test sends one byte more and expects
  // a refusal.
  file.generatedBytes = kLimitBytes;
  server.on("/fw/KV0821_UVC_v24.04.18.img", file);
  DownloadFirmwareUseCase useCase(repository);

  FirmwareItemEntity release{"24.04.18", server.url("/fw/KV0821_UVC_v24.04.18.img"), "d", {}, std::nullopt, false};
  const auto saved = kvtest::run(useCase.call(release, savePath.toStdString()));
  ASSERT_TRUE(saved.isRight()) << saved.leftValue().message();
  EXPECT_EQ(saved.rightValue(), savePath.toStdString());
  EXPECT_EQ(savedBytes(), LocalHttpServer::patternBytes(0, kLimitBytes));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].headers.at("accept"), "*/*");
  EXPECT_EQ(server.requests()[0].headers.at("user-agent"), "KoviraViewer/1.0");
}

TEST_F(FirmwareDownloadRepositoryTest, FailedAttemptsAreRepeatedAndLeaveTheEarlierFileAsItWas) {
  Response tooLarge;
  tooLarge.generatedBytes = kLimitBytes + 1;
  Response tooLargeUnannounced = tooLarge;
  // Without a Content-Length the size is not known in advance, so the limit has to be applied to
  // the bytes as they arrive.
  tooLargeUnannounced.omitContentLength = true;
  Response cutShort = Response::ok(QByteArray(600, 'x'));
  // Announces 1000 bytes but sends 600, as a connection lost on the way would.
  cutShort.contentLength = 1000;
  struct Case {
    Response response;
    std::vector<std::string> texts;  // any one of them
  };
  const std::string url = server.url("/fw/file.img");
  const std::vector<Case> cases = {
      {Response::withStatus(404, "missing"), {"Firmware file not found at URL: " + url}},
      {Response::withStatus(503), {"Server error while downloading firmware (503). Please try again later."}},
      {Response::withStatus(403), {"Access denied to firmware download. Please check your permissions."}},
      {Response::ok({}), {"Downloaded file is empty"}},
      {tooLarge, {"Firmware file is too large (limit 4 KiB)"}},
      {tooLargeUnannounced, {"Firmware file is too large (limit 4 KiB)"}},
      // The cut may show as the size check or as the closed connection.
      {cutShort,
       {"File size mismatch. Expected: 1000, Got: 600",
        "Network connection failed during download. Please check your internet connection. Details: "}},
  };
  for (const auto& c : cases) {
    const std::string label = c.texts.front();
    // Written anew for every case, so damage done by one case cannot hide or cause a failure in
    // the next.
    writeEarlierFile();
    server.on("/fw/file.img", c.response);
    delays.waits->clear();
    // The server's count runs on over all cases, so only the difference belongs to this one.
    const int before = server.countOf("/fw/file.img");
    client->sent = 0;

    const auto result = download(url, savePath);
    ASSERT_TRUE(result.isLeft()) << label;
    EXPECT_EQ(result.leftValue().kind(), Failure::Kind::serverFailure);
    const std::string& message = result.leftValue().message();
    // Compares just the beginning, because the network failure sentence goes on with details that
    // vary. Any one of the case's texts is enough.
    EXPECT_TRUE(std::any_of(c.texts.begin(), c.texts.end(), [&](const std::string& t) {
      return message.rfind(t, 0) == 0;
    })) << message;
    // One attempt and two repeats, with the two waits below between them. This holds for the 404
    // and 403 as well as for the 503: none of these answers ends the download early.
    EXPECT_EQ(client->sent, 3) << label;
    EXPECT_GE(server.countOf("/fw/file.img") - before, 3) << label << ": each attempt reached the server";
    EXPECT_EQ(delays.recorded(), (std::vector<int64_t>{2000, 3000})) << label;
    expectOnlyTheEarlierFile(label);
  }
}

TEST_F(FirmwareDownloadRepositoryTest, ATricklingServerEndsAtTheBoundWithTheTimeoutSentence) {
  FirmwareDownloadRepositoryImpl::Options options;
  options.delay = delays.function();
  options.downloadTimeoutMs = 300;
  FirmwareDownloadRepositoryImpl bounded(options);
  // At 10 bytes every 20 ms the 2000 bytes would take about 4 seconds, while the bound is 300 ms.
  // Data keeps coming the whole time, so it is the bound on the entire reply that must end it.
  Response slow = Response::ok(QByteArray(2000, 'x'));
  slow.trickleBytes = 10;
  slow.trickleIntervalMs = 20;
  server.on("/slow.img", slow);
  writeEarlierFile();

  const auto result = kvtest::run(bounded.downloadFirmware(savePath.toStdString(), server.url("/slow.img")));
  EXPECT_EQ(result.leftValue(), ServerFailure("Connection timeout while fetching firmware download. Please check your "
                                              "internet connection and try again."));
  expectOnlyTheEarlierFile("trickle");
}

// The whole-reply bound stays at its 600 s; silence ends an attempt long before it.
TEST_F(FirmwareDownloadRepositoryTest, AServerThatFallsSilentFailsEachAttemptAsABrokenConnection) {
  FirmwareDownloadRepositoryImpl::Options options;
  options.client = client;
  options.delay = delays.function();
  options.downloadStallTimeoutMs = 300;
  // Fixes the default of the whole-reply bound, so a failure here after 300 ms can come only from
  // the silence bound.
  ASSERT_EQ(options.downloadTimeoutMs, 600000);
  FirmwareDownloadRepositoryImpl bounded(options);

  // Sends the headers and then no byte of the body, so the silence has to be noticed before any
  // data has arrived.
  Response silentAfterHeaders = Response::ok(QByteArray(2000, 'x'));
  silentAfterHeaders.stallAfterBytes = 0;
  Response silentMidBody = silentAfterHeaders;
  silentMidBody.stallAfterBytes = 700;
  // Slow but steady: every piece comes well within the silence bound.
  Response trickle = Response::ok(LocalHttpServer::patternBytes(0, 400));
  // Ten pieces of 40 bytes, 60 ms apart, take about 600 ms. That is twice the silence bound, so
  // the download completes only if the bound starts again with each piece.
  trickle.trickleBytes = 40;
  trickle.trickleIntervalMs = 60;
  struct Case {
    std::string label;
    Response response;
    bool completes;
  };
  const std::vector<Case> cases = {
      {"silent after the headers", silentAfterHeaders, false},
      {"silent in the middle of the body", silentMidBody, false},
      {"a steady trickle", trickle, true},
  };
  for (const auto& c : cases) {
    writeEarlierFile();
    server.on("/stall.img", c.response);
    delays.waits->clear();
    client->sent = 0;

    const auto result = kvtest::run(bounded.downloadFirmware(savePath.toStdString(), server.url("/stall.img")), 60000);
    // The successful case skips the checks below, which expect three attempts and the earlier
    // file.
    if (c.completes) {
      ASSERT_TRUE(result.isRight()) << c.label << ": " << result.leftValue().message();
      EXPECT_EQ(savedBytes(), LocalHttpServer::patternBytes(0, 400)) << c.label;
      continue;
    }
    ASSERT_TRUE(result.isLeft()) << c.label;
    EXPECT_EQ(result.leftValue(),
              ServerFailure("Network connection failed during download. Please check your internet connection. "
                            "Details: Connection stalled: no data received for 300 ms"))
        << c.label;
    EXPECT_EQ(client->sent, 3) << c.label;
    EXPECT_EQ(delays.recorded(), (std::vector<int64_t>{2000, 3000})) << c.label;
    expectOnlyTheEarlierFile(c.label);
  }
}

// A server that keeps sending a little, each piece well within the silence bound, ends the
// download once a whole rate window brought less than the floor, with no further attempt (each
// would last a window more); one above the floor goes on.
TEST_F(FirmwareDownloadRepositoryTest, ADownloadSlowerThanTheRateFloorEndsAfterOneAttempt) {
  FirmwareDownloadRepositoryImpl::Options options;
  options.client = client;
  options.delay = delays.function();
  options.downloadTimeoutMs = 10000;
  // A window of 2000 ms at 1000 bytes per second must bring 2000 bytes.
  options.downloadRateWindowMs = 2000;
  options.downloadMinBytesPerSecond = 1000;
  // The silence bound is longer than the 10 seconds allowed for the whole reply, so it cannot be
  // what ends the slow download.
  ASSERT_EQ(options.downloadStallTimeoutMs, 30000);
  FirmwareDownloadRepositoryImpl bounded(options);

  Response trickle;
  // 2 bytes every 50 ms are 40 bytes per second, about 80 in a window against the 2000 required.
  // The full body would take some 40 minutes.
  trickle.generatedBytes = 100000;
  trickle.trickleBytes = 2;
  trickle.trickleIntervalMs = 50;
  // 20 times the floor, for two windows.
  Response steady;
  // 1000 bytes every 50 ms are 20000 per second, so 80000 bytes last about 4 seconds, and the rate
  // is judged more than once.
  steady.generatedBytes = 80000;
  steady.trickleBytes = 1000;
  steady.trickleIntervalMs = 50;

  writeEarlierFile();
  server.on("/trickle.img", trickle);
  const auto slow = kvtest::run(bounded.downloadFirmware(savePath.toStdString(), server.url("/trickle.img")), 60000);
  ASSERT_TRUE(slow.isLeft());
  EXPECT_EQ(slow.leftValue().kind(), Failure::Kind::serverFailure);
  const std::string& message = slow.leftValue().message();
  const QRegularExpression stalled(
      "^Network connection failed during download\\. Please check your internet connection\\. Details: "
      "Connection stalled: ([0-9]+) bytes received in the last 2000 ms \\(below 1000 bytes/s\\)$");
  // How many bytes fell into the window depends on timing, so the pattern captures the number and
  // the test only bounds it.
  const QRegularExpressionMatch bytes = stalled.match(QString::fromStdString(message));
  ASSERT_TRUE(bytes.hasMatch()) << message;
  EXPECT_LT(bytes.captured(1).toLongLong(), 2000) << message;
  // Unlike the failures above, this one is not repeated: one request and no recorded wait.
  EXPECT_EQ(client->sent, 1);
  EXPECT_EQ(server.countOf("/trickle.img"), 1);
  EXPECT_TRUE(delays.recorded().empty());
  expectOnlyTheEarlierFile("trickle");

  server.on("/steady.img", steady);
  const auto saved = kvtest::run(bounded.downloadFirmware(savePath.toStdString(), server.url("/steady.img")), 60000);
  ASSERT_TRUE(saved.isRight()) << saved.leftValue().message();
  EXPECT_EQ(savedBytes(), LocalHttpServer::patternBytes(0, 80000));
}

// The repository's own silence and rate limits, and the servers of the next two tests, at a
// tenth of their time.
constexpr int64_t kTimeScale = 10;

// Shortens the two time limits and leaves the floor in bytes per second as it is. The bytes
// required per window therefore shrink by the same factor, and a test server has to scale its
// pieces along with its pauses.
FirmwareDownloadRepositoryImpl::Options scaledLimits(std::shared_ptr<HttpClient> client,
                                                     RetryService::DelayFunction delay) {
  FirmwareDownloadRepositoryImpl::Options options;
  options.client = std::move(client);
  options.delay = std::move(delay);
  options.downloadStallTimeoutMs = FirmwareDownloadRepositoryImpl::kDownloadStallTimeoutMs / kTimeScale;
  options.downloadRateWindowMs = FirmwareDownloadRepositoryImpl::kDownloadRateWindowMs / kTimeScale;
  return options;
}

// A server that sends 24 KiB every 20 s (1.2 KiB/s on average, never silent for the silence
// bound) is not cut by the rate floor: its download completes on the first attempt.
TEST_F(FirmwareDownloadRepositoryTest, AServerSendingInBurstsAboveTheFloorOnAverageCompletes) {
  FirmwareDownloadRepositoryImpl bounded(scaledLimits(client, delays.function()));
  constexpr int kBursts = 7;
  Response bursts;
  // Rounded up so that scaling does not lower the rate: (24576 + 9) / 10 gives 2458 bytes. Sent
  // every 2000 ms, that is about 1229 bytes per second, a little above the floor of 1024.
  bursts.trickleBytes = (24576 + kTimeScale - 1) / kTimeScale;
  bursts.trickleIntervalMs = static_cast<int>(20000 / kTimeScale);
  // Seven bursts make 17206 bytes. Had the floor been applied to the quiet time between two
  // bursts, this download would have been cut.
  bursts.generatedBytes = kBursts * bursts.trickleBytes;
  server.on("/bursts.img", bursts);

  const auto saved = kvtest::run(bounded.downloadFirmware(savePath.toStdString(), server.url("/bursts.img")), 120000);
  ASSERT_TRUE(saved.isRight()) << saved.leftValue().message();
  EXPECT_EQ(savedBytes(), LocalHttpServer::patternBytes(0, bursts.generatedBytes));
  EXPECT_EQ(client->sent, 1);
}

// A server that slows to a trickle after a fast start (never silent for the silence bound) ends
// its attempt about one rate window after the trickle began, however much came before; attempts
// that failed otherwise before it were repeated.
TEST_F(FirmwareDownloadRepositoryTest, ATrickleAfterAFastStartEndsAboutOneRateWindowLater) {
  const FirmwareDownloadRepositoryImpl::Options options = scaledLimits(client, delays.function());
  FirmwareDownloadRepositoryImpl bounded(options);
  const int64_t windowMs = options.downloadRateWindowMs;
  // The bytes that a window must bring. A window of 6000 ms at 1024 bytes per second, for example,
  // needs 6144.
  const int64_t windowBytes = windowMs * options.downloadMinBytesPerSecond / 1000;
  Response trickle;
  // Ten windows' worth at once, then a quarter of the floor.
  trickle.trickleFromByte = 10 * windowBytes;
  // An eighth of the floor every half second: 1024 / 8 = 128 bytes per 500 ms, or 256 per second.
  trickle.trickleBytes = static_cast<int>(options.downloadMinBytesPerSecond / 8);
  trickle.trickleIntervalMs = 500;
  // 4 MiB at that pace would take hours, so the download cannot simply finish before the floor
  // ends it.
  trickle.generatedBytes = trickle.trickleFromByte + 4 * 1024 * 1024;
  // Only the last attempt trickles: the first two are answered at once.
  server.once("/trickle.img", Response::withStatus(503));
  server.once("/trickle.img", Response::withStatus(503));
  server.on("/trickle.img", trickle);

  QElapsedTimer clock;
  clock.start();
  const auto result = kvtest::run(bounded.downloadFirmware(savePath.toStdString(), server.url("/trickle.img")), 120000);
  const int64_t elapsedMs = clock.elapsed();
  ASSERT_TRUE(result.isLeft());
  // The window length is put in from the options, so the pattern still fits if the default
  // changes. The floor of 1024 is written out and would have to be adapted.
  const QRegularExpression stalled("Details: Connection stalled: ([0-9]+) bytes received in the last " +
                                   QString::number(windowMs) + " ms \\(below 1024 bytes/s\\)$");
  const QRegularExpressionMatch bytes = stalled.match(QString::fromStdString(result.leftValue().message()));
  ASSERT_TRUE(bytes.hasMatch()) << result.leftValue().message();
  EXPECT_LT(bytes.captured(1).toLongLong(), windowBytes);
  // Two refused attempts and the trickling one. The two waits below belong to the refusals, not to
  // the trickle.
  EXPECT_EQ(client->sent, 3);
  EXPECT_EQ(delays.recorded(), (std::vector<int64_t>{2000, 3000}));
  // An average over the whole attempt would stay above the floor for thirteen windows.
  EXPECT_LT(elapsedMs, 3 * windowMs) << "the trickle went on too long";
}

TEST_F(FirmwareDownloadRepositoryTest, RedirectsAreFollowedOnlyToAllowedAddresses) {
  server.on("/moved.img", Response::redirect(QByteArray::fromStdString(server.url("/here.img")), 301));
  server.on("/here.img", Response::ok("bytes"));
  // Plain HTTP to another host is refused, although the same scheme is accepted for the local
  // server. The redirect is turned down before that host is contacted.
  server.on("/away.img", Response::redirect("http://example.com/x.img"));

  EXPECT_TRUE(download(server.url("/moved.img"), savePath).isRight());
  EXPECT_EQ(savedBytes(), QByteArray("bytes"));

  // The download above replaced the file with "bytes", so the earlier content has to be put back
  // before it can be checked again.
  writeEarlierFile();
  const auto refused = download(server.url("/away.img"), savePath);
  ASSERT_TRUE(refused.isLeft());
  EXPECT_EQ(refused.leftValue().message().rfind("HTTP error during firmware download: ", 0), 0u)
      << refused.leftValue().message();
  expectOnlyTheEarlierFile("redirect");
}

TEST_F(FirmwareDownloadRepositoryTest, BadInputIsRefusedWithoutARequest) {
  struct Case {
    std::string url;
    QString path;
    std::string text;
  };
  // Covers empty values, an address without a scheme, schemes other than HTTP, an address without
  // a host, and plain HTTP to a host that is not local. The message repeats the address as given.
  const std::vector<Case> cases = {
      {"", savePath, "Download URL cannot be empty"},
      {server.url("/a.img"), "", "Save path cannot be empty"},
      {"firmware.img", savePath, "Invalid download URL format: firmware.img"},
      {"ftp://127.0.0.1/x", savePath, "Invalid download URL format: ftp://127.0.0.1/x"},
      {"file:///x.img", savePath, "Invalid download URL format: file:///x.img"},
      {"https://", savePath, "Invalid download URL format: https://"},
      {"http://example.com/x", savePath, "Invalid download URL format: http://example.com/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(download(c.url, c.path).leftValue(), ServerFailure(c.text)) << c.url;
  // The refusal comes before the client and the retry are involved, so there is neither a request
  // nor a wait.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(delays.recorded().empty());
}

TEST_F(FirmwareDownloadRepositoryTest, AFolderThatCannotBeMadeIsAFileError) {
  server.on("/a.img", Response::ok("bytes"));
  // An ordinary file stands where the path needs a folder, so creating the folders fails whatever
  // rights the user running the test has.
  QFile blocker(folder.path() + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  const auto result = download(server.url("/a.img"), folder.path() + "/blocker/sub/a.img");
  ASSERT_TRUE(result.isLeft());
  // Only the beginning is compared, because the details after it depend on the cause reported at
  // run time.
  EXPECT_EQ(result.leftValue().message().rfind(
                "Failed to save firmware file. Please check file permissions and disk space. Details: ", 0),
            0u)
      << result.leftValue().message();
}

TEST(ByteLimitTextTest, NamesTheLimitInItsLargestWholeUnit) {
  // A larger unit is used only when it divides the limit exactly: 4096 is 4 times 1024 and becomes
  // 4 KiB, while 1000 is no whole number of KiB and stays in bytes.
  EXPECT_EQ(byteLimitText(FirmwareDownloadRepositoryImpl::kMaxFirmwareBytes), "256 MiB");
  EXPECT_EQ(byteLimitText(4096), "4 KiB");
  EXPECT_EQ(byteLimitText(1000), "1000 bytes");
}

}  // namespace
}  // namespace kv
