/*
 * Checks how the firmware catalogues are fetched, retried, cached and replaced by the copies
 * shipped as assets. The first fixture uses a scripted client, a settable clock and recorded
 * waits, so retry timing and cache age can be tested exactly. The second runs the real HTTP client
 * against a local server, for behaviour that depends on real responses: size limits, redirects,
 * overlapping calls and cancellation. In both, a remote failure normally ends in the asset copy
 * with the offline flag set, while the log keeps the cause. Most tests build their own source,
 * because a source that has loaded a catalogue answers later calls from its cache.
 */
#include "features/firmware_management/data/datasources/firmware_remote_data_source.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "core/errors/exceptions.h"
#include "core/platform/text_forms.h"
#include "core/utils/asset_paths.h"
#include "support/event_loop.h"
#include "support/fake_http_client.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/recorded_delays.h"

namespace kv {
namespace {

using kvtest::FakeHttpClient;
using kvtest::LocalHttpServer;
using Response = LocalHttpServer::Response;

constexpr int64_t kSecondUs = 1000 * 1000;

// The smallest catalogues the tests need the parser to accept. The series name "Server" here and
// the version "9.9" below let a test recognise that a result came from the server.
const char* const kServerModules =
    R"({"series": {"Server": {"interface": "USB", "firmware_list": "uvc_firmware", "modules": ["M-1"]}}})";
const char* const kServerList = R"({"uvc_firmware": {"stable": ["9.9"]}, "uvc_firmware_pool": {"9.9":
    {"version": "9.9", "url": "https://h/f.img", "date": "d", "note": []}}})";

// Reads the shipped asset to build the expected value, so the tests need no update when the
// asset's contents change. An ASSERT_ macro cannot be used here because the function returns a
// value.
json assetJson(const char* relativePath) {
  QFile file(AssetPaths::filePath(relativePath));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relativePath;
  return json::parse(file.readAll().toStdString());
}

class FirmwareRemoteDataSourceTest : public ::testing::Test {
 protected:
  // The callbacks capture the fixture, so changes to serverUrl or nowUs take effect on a source
  // that already exists. The source must therefore not be used after the fixture is gone.
  std::unique_ptr<FirmwareRemoteDataSourceImpl> makeSource(QString assetRoot = QString()) {
    FirmwareRemoteDataSourceImpl::Options options;
    options.client = client;
    options.serverUrl = [this] { return serverUrl; };
    options.delay = delays.function();
    options.clockUs = [this] { return nowUs; };
    options.assetRoot = assetRoot;
    return std::make_unique<FirmwareRemoteDataSourceImpl>(options);
  }

  kvtest::LogCapture log;
  // Until a test scripts an answer with always(), requests to this client fail, which stands for
  // having no server.
  std::shared_ptr<FakeHttpClient> client = std::make_shared<FakeHttpClient>();
  kvtest::RecordedDelays delays;
  std::string serverUrl = "https://download.example.test";
  // The source's clock in microseconds. It moves when a test adds to it, so cache expiry can be
  // hit to the microsecond.
  int64_t nowUs = 1000 * kSecondUs;
};

TEST_F(FirmwareRemoteDataSourceTest, WithoutAServerThreeAttemptsThenTheAssetCopyKeptForHalfAnHour) {
  auto source = makeSource();
  const FirmwareListModel list = kvtest::run(source->getFirmwareList());

  EXPECT_EQ(list, FirmwareListModel::fromJson(assetJson(FirmwareRemoteDataSourceImpl::kFirmwareListAsset)));
  EXPECT_TRUE(source->isOfflineMode());
  EXPECT_EQ(client->requestCount(), 3);
  // Three attempts have two waits between them, 1000 ms and then one and a half times that. No
  // wait follows the last attempt; the fallback comes at once.
  EXPECT_EQ(delays.recorded(), (std::vector<int64_t>{1000, 1500}));
  const HttpRequest& request = client->requests().front();
  EXPECT_EQ(request.url.toString().toStdString(), "https://download.example.test/.koviraviewer/.firmware_list.json");
  EXPECT_EQ(request.headers, (std::vector<std::pair<QByteArray, QByteArray>>{{"Content-Type", "application/json"},
                                                                             {"Accept", "application/json"}}));
  EXPECT_EQ(request.timeoutMs, 30000);
  EXPECT_TRUE(log.contains("Failed to fetch firmware list from remote, trying offline mode: "));

  // Exactly 1800 s after loading, the cached copy still counts as fresh, so the request count
  // stays at 3. The boundary belongs to the valid period.
  nowUs += 1800 * kSecondUs;
  EXPECT_EQ(kvtest::run(source->getFirmwareList()), list);
  EXPECT_EQ(client->requestCount(), 3);

  // One microsecond past the half hour the cache has expired and the server is asked again. The
  // first attempt succeeds, giving 4 requests in total, and a good answer also clears the offline
  // flag.
  nowUs += 1;
  client->always(FakeHttpClient::ok(kServerList));
  EXPECT_EQ(kvtest::run(source->getFirmwareList()).firmwareVersions.find("uvc_firmware")->stable,
            (std::vector<std::string>{"9.9"}));
  EXPECT_EQ(client->requestCount(), 4);
  EXPECT_FALSE(source->isOfflineMode());
}

TEST_F(FirmwareRemoteDataSourceTest, AServerCatalogueIsUsedAndCachedUntilClearCache) {
  client->always(FakeHttpClient::ok(kServerModules));
  auto source = makeSource();
  const CameraModulesModel modules = kvtest::run(source->getCameraModules());
  EXPECT_TRUE(modules.series.contains("Server"));
  EXPECT_FALSE(source->isOfflineMode());
  EXPECT_EQ(client->requests().front().url.path().toStdString(), "/.koviraviewer/.camera_modules.json");

  kvtest::run(source->getCameraModules());
  EXPECT_EQ(client->requestCount(), 1);
  // Dropping the cache forces the next read to the server although no time has passed on the
  // clock.
  source->clearCache();
  EXPECT_TRUE(log.contains("Cleared firmware cache and reset offline mode flag"));
  kvtest::run(source->getCameraModules());
  EXPECT_EQ(client->requestCount(), 2);
}

TEST_F(FirmwareRemoteDataSourceTest, UnusableServerAnswersEndInTheAssetCopy) {
  struct Case {
    FakeHttpClient::Answer answer;
    const char* logged;
  };
  // These answers fail at different stages: a well-formed but empty catalogue, an HTTP error, text
  // that is not JSON, JSON of the wrong shape, a missing field, and a field of the wrong type. The
  // logged text tells the stages apart, but the caller gets the same asset copy.
  const Case cases[] = {
      {FakeHttpClient::ok(R"({"series": {}})"), "Camera modules from remote is empty, falling back to offline mode"},
      {FakeHttpClient::status(404), "camera modules not found. The server configuration may have changed."},
      {FakeHttpClient::ok("<html>"),
       "Invalid JSON format in camera modules configuration. Please contact support if "
       "this issue persists. Details: "},
      {FakeHttpClient::ok(R"([1, 2])"), "Data format error in camera modules."},
      {FakeHttpClient::ok(R"({"series": {"S": {"interface": "USB"}}})"), R"(Series "S" missing required field)"},
      {FakeHttpClient::ok(R"({"series": {"S": {"interface": 7, "firmware_list": "f", "modules": []}}})"),
       "Data format error in camera modules."},
  };
  const CameraModulesModel assets =
      CameraModulesModel::fromJson(assetJson(FirmwareRemoteDataSourceImpl::kCameraModulesAsset));
  for (const auto& c : cases) {
    // Entries from the previous case would otherwise satisfy the checks below.
    log.clear();
    client->always(c.answer);
    // A new source per case: the one before has cached the asset copy and would answer without
    // asking the client.
    auto source = makeSource();
    EXPECT_EQ(kvtest::run(source->getCameraModules()), assets) << c.logged;
    EXPECT_TRUE(source->isOfflineMode()) << c.logged;
    EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    EXPECT_TRUE(log.contains("Successfully loaded camera modules from assets")) << c.logged;
  }
}

TEST_F(FirmwareRemoteDataSourceTest, ARefusedServerAddressSendsNothingAndUsesTheAssets) {
  // Plain http to another host is refused before a request is made. The refusal is not retried
  // either, hence no recorded waits.
  serverUrl = "http://example.com";
  auto source = makeSource();
  kvtest::run(source->getFirmwareList());
  EXPECT_EQ(client->requestCount(), 0);
  EXPECT_TRUE(delays.recorded().empty());
  EXPECT_TRUE(source->isOfflineMode());
}

TEST_F(FirmwareRemoteDataSourceTest, DamagedAssetsGiveTheFixedTextsAndClearCacheResetsTheFlag) {
  // A private asset root with two different defects: the firmware list is valid JSON but unusable
  // as a catalogue, and the camera modules file does not exist.
  QTemporaryDir root;
  QDir(root.path()).mkpath("assets/firmware/metadata");
  QFile damaged(root.path() + "/" + FirmwareRemoteDataSourceImpl::kFirmwareListAsset);
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write(R"({"uvc_firmware": {"stable": ["1"]}})");
  // Closing flushes the buffered text to disk before the source reads the file.
  damaged.close();
  auto source = makeSource(root.path());

  // Takes either task type and returns the message of the ServerException it raises. The task is
  // moved because it cannot be copied; another kind of exception passes through and fails the
  // test.
  auto messageOf = [](auto task) {
    try {
      kvtest::run(std::move(task));
    } catch (const ServerException& error) {
      return error.message();
    }
    return std::string("no error");
  };
  // When both the server and the assets fail, the caller sees a fixed text and the cause goes to
  // the log.
  EXPECT_EQ(messageOf(source->getFirmwareList()),
            "Failed to load firmware list. Please check your internet connection or ensure offline firmware data is "
            "available.");
  EXPECT_TRUE(log.contains("Failed to load firmware list from assets: "));
  EXPECT_EQ(messageOf(source->getCameraModules()),
            "Failed to load camera modules. Please check your internet connection or ensure offline firmware data is "
            "available.");

  auto working = makeSource();
  kvtest::run(working->getCameraModules());
  // Needed first: if the flag were not set here, the check after clearCache() would pass without
  // showing anything.
  ASSERT_TRUE(working->isOfflineMode());
  working->clearCache();
  EXPECT_FALSE(working->isOfflineMode());
}

// The real client against a server on this machine.
class FirmwareRemoteDataSourceServerTest : public ::testing::Test {
 protected:
  static constexpr const char* kListPath = FirmwareRemoteDataSourceImpl::kFirmwareListPath;
  static constexpr const char* kModulesPath = FirmwareRemoteDataSourceImpl::kCameraModulesPath;

  // Recorded waits, or with `ownWaits` the source's own, which it ends when it goes away.
  std::unique_ptr<FirmwareRemoteDataSourceImpl> makeSource(std::string serverUrl, bool ownWaits = false) {
    FirmwareRemoteDataSourceImpl::Options options;
    // Captured by value, because the source calls this long after the parameter has gone.
    options.serverUrl = [serverUrl] { return serverUrl; };
    if (!ownWaits) options.delay = delays.function();
    // Longer than the 10 s limit of the waits in the cancellation test, so a timeout cannot end a
    // request while that test is still waiting for it.
    options.requestTimeoutMs = 20000;
    // Small enough that a 2048-byte body exceeds it, while the catalogues defined above still fit.
    options.maxCatalogueBytes = 1024;
    return std::make_unique<FirmwareRemoteDataSourceImpl>(options);
  }
  // The warnings of the catalogue source, in order.
  std::vector<std::string> warnings() const {
    // Filters by tag and level, so messages from other components and lines of other levels do not
    // disturb the counts.
    std::vector<std::string> out;
    for (const auto& e : log.entries()) {
      if (e.tag == "FirmwareRemoteDataSource" && e.level == LogLevel::warning) out.push_back(e.message);
    }
    return out;
  }

  kvtest::LogCapture log;
  LocalHttpServer server;
  kvtest::RecordedDelays delays;
};

TEST_F(FirmwareRemoteDataSourceServerTest, OverlappingCallsShareOneFetchAndItsRetries) {
  struct Case {
    const char* name;
    std::optional<Response> modules;  // none: the server answers 404
    std::optional<Response> list;
    int requestsEach;
    bool offline;
  };
  const Case cases[] = {
      {"served", Response::ok(kServerModules), Response::ok(kServerList), 1, false},
      {"missing", std::nullopt, std::nullopt, 3, true},
  };
  for (const auto& c : cases) {
    // A server per case starts its request counts at zero and has no answers left over from the
    // case before.
    LocalHttpServer catalogues;
    if (c.modules) catalogues.on(kModulesPath, *c.modules);
    if (c.list) catalogues.on(kListPath, *c.list);
    // The recorder belongs to the fixture and is shared by the cases, so the waits of the previous
    // one must go.
    delays.waits->clear();
    auto source = makeSource(catalogues.url());

    // As the firmware views do: several holders ask for both catalogues at once.
    std::vector<QCoro::Task<FirmwareListModel>> lists;
    std::vector<QCoro::Task<CameraModulesModel>> modules;
    // QCoro tasks start running when they are created, so eight calls are under way before the
    // first one is awaited below.
    for (int holder = 0; holder < 4; ++holder) {
      lists.push_back(source->getFirmwareList());
      modules.push_back(source->getCameraModules());
    }
    const FirmwareListModel firstList = kvtest::run(std::move(lists.front()));
    const CameraModulesModel firstModules = kvtest::run(std::move(modules.front()));
    for (std::size_t i = 1; i < lists.size(); ++i) {
      EXPECT_EQ(kvtest::run(std::move(lists[i])), firstList) << c.name;
      EXPECT_EQ(kvtest::run(std::move(modules[i])), firstModules) << c.name;
    }
    EXPECT_EQ(source->isOfflineMode(), c.offline) << c.name;
    EXPECT_EQ(catalogues.countOf(kListPath), c.requestsEach) << c.name;
    EXPECT_EQ(catalogues.countOf(kModulesPath), c.requestsEach) << c.name;
    // Served at once, 2 * (1 - 1) gives no waits. With the paths missing, 2 * (3 - 1) gives four:
    // two waits for each of the two catalogues. A schedule per caller would have recorded sixteen.
    EXPECT_EQ(delays.recorded().size(), 2u * (c.requestsEach - 1)) << c.name << ": one retry schedule each";

    // The cache serves the calls that come later.
    kvtest::run(source->getFirmwareList());
    kvtest::run(source->getCameraModules());
    EXPECT_EQ(catalogues.countOf(kListPath), c.requestsEach) << c.name;
    EXPECT_EQ(catalogues.countOf(kModulesPath), c.requestsEach) << c.name;
  }
}

TEST_F(FirmwareRemoteDataSourceServerTest, TheLogNamesWhyAnAnswerWasRefused) {
  Response tooLarge = Response::ok(QByteArray(2048, ' '));
  Response tooLargeUnannounced = tooLarge;
  // Without the announced length the excess cannot be known from the headers, so the limit has to
  // act while the body is being read. The outcome must be the same.
  tooLargeUnannounced.omitContentLength = true;
  const std::string away = "http://example.com/.koviraviewer/.firmware_list.json";
  struct Case {
    Response response;
    std::string cause;
    std::string sentence;  // the user's text, as before
  };
  // The cause is the precise reason for the log, the sentence is the user's text. An oversized
  // body counts as a network error; refused redirects and a wrong JSON shape count as data format
  // errors. The loop is found after 0 redirects because the first address already counts as
  // requested.
  const std::vector<Case> cases = {
      {tooLarge, "Response body too large (limit 1024 bytes)", "Network error while fetching firmware list."},
      {tooLargeUnannounced, "Response body too large (limit 1024 bytes)",
       "Network error while fetching firmware list."},
      {Response::redirect(QByteArray::fromStdString(away)),
       "Redirect refused (only https, or http to this machine): " + away, "Data format error in firmware list."},
      {Response::ok("[1, 2]"), "FormatException: the firmware list JSON is not an object",
       "Data format error in firmware list."},
      {Response::redirect(QByteArray::fromStdString(server.url(kListPath))),
       "Redirect loop: " + server.url(kListPath) + " was already requested (after 0 redirects)",
       "Data format error in firmware list."},
      {Response::withStatus(302),
       "Redirect without a target: " + server.url(kListPath) + " answered HTTP 302 with no Location",
       "Data format error in firmware list."},
  };
  for (const auto& c : cases) {
    log.clear();
    server.on(kListPath, c.response);
    // A new source has no cached catalogue, so each case really reaches the server.
    auto source = makeSource(server.url());
    kvtest::run(source->getFirmwareList());
    EXPECT_TRUE(source->isOfflineMode()) << c.cause;

    const std::string causeLine = "Fetching the firmware list from " + server.url(kListPath) + " failed: " + c.cause;
    const auto logged = warnings();
    // Every case here is retried, even where the same answer is bound to come back, and each of
    // the three attempts logs its cause.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), causeLine), 3) << c.cause << ": one line per attempt";
    EXPECT_TRUE(
        log.contains("Failed to fetch firmware list from remote, trying offline mode: ServerException: " + c.sentence))
        << c.cause;
  }
}

// What a caller of a source that went away sees, and whether it saw it before the source was gone.
struct EndedCall {
  std::optional<FirmwareListModel> value;
  std::exception_ptr error;
  // Read directly after the source is destroyed, before the event loop runs again, which is how
  // the test tells immediate ending from ending by a timer.
  bool done = false;
};

TEST_F(FirmwareRemoteDataSourceServerTest, ASourceThatGoesAwayEndsItsRunningFetchesAtOnce) {
  Response trickle = Response::ok(kServerList);
  // One byte every 2 s: the list is well over a hundred bytes long, so the answer is still
  // incomplete when the source is destroyed.
  trickle.trickleBytes = 1;
  trickle.trickleIntervalMs = 2000;
  struct Case {
    const char* name;
    std::optional<Response> answer;  // none: nothing listens
  };
  const Case cases[] = {{"waiting to try again", std::nullopt}, {"waiting for the answer", trickle}};
  for (const auto& c : cases) {
    log.clear();
    std::unique_ptr<LocalHttpServer> listening;
    std::string serverUrl;
    if (c.answer) {
      listening = std::make_unique<LocalHttpServer>();
      listening->on(kListPath, *c.answer);
      serverUrl = listening->url();
    } else {
      // The temporary server is destroyed at the end of this statement, which leaves an address on
      // this machine where nothing listens.
      serverUrl = LocalHttpServer().url();
    }
    // Uses the source's own timers, because a real pending retry has to be ended by the
    // destructor.
    auto source = makeSource(serverUrl, true);

    // Declared before the watching task, which writes through pointers to these fields, so it is
    // destroyed after that task.
    EndedCall call;
    auto watching =
        kvtest::detail::capture<FirmwareListModel>(source->getFirmwareList(), &call.value, &call.error, &call.done);
    // Brings the fetch to the point the case is named after: either the request has arrived at the
    // server, or the first failure is logged and the wait for the retry has begun.
    if (c.answer) {
      ASSERT_TRUE(kvtest::waitUntil([&] { return listening->countOf(kListPath) == 1; }, 10000)) << c.name;
    } else {
      ASSERT_TRUE(kvtest::waitUntil([&] { return !warnings().empty(); }, 10000)) << c.name;
    }
    ASSERT_FALSE(call.done) << c.name;

    // Destroying the source must resume the waiting caller with an error within this call; nothing
    // runs the event loop before the checks that follow.
    source.reset();
    ASSERT_TRUE(call.done) << c.name << ": ended with the source, not by a later timer";
    ASSERT_TRUE(call.error) << c.name;
    try {
      std::rethrow_exception(call.error);
    } catch (const ServerException& error) {
      EXPECT_EQ(error.message(), "The firmware list fetch was cancelled") << c.name;
    } catch (...) {
      ADD_FAILURE() << c.name << ": " << errorText(std::current_exception());
    }
    // Its retries went with it: no later attempt, no fallback (the first retry was due after 1 s).
    kvtest::pump(2000);
    if (c.answer) {
      EXPECT_EQ(listening->countOf(kListPath), 1) << c.name;
    }
    // The refused connection logged its one attempt before the source went away. The unfinished
    // answer logs no warning, so being cancelled is not reported as a failed attempt.
    EXPECT_EQ(warnings().size(), c.answer ? 0u : 1u) << c.name;
    EXPECT_FALSE(log.contains("Loading firmware list from assets")) << c.name;
  }
}

}  // namespace
}  // namespace kv
