#include "core/services/network_http_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/services/on_demand_http_client.h"
#include "support/event_loop.h"
#include "support/local_http_server.h"

namespace kv {
namespace {

using kvtest::LocalHttpServer;

HttpRequest requestFor(const std::string& url, int64_t timeoutMs = 20000, int64_t maxBodyBytes = 1 << 20) {
  HttpRequest request;
  request.url = QUrl(QString::fromStdString(url));
  request.timeoutMs = timeoutMs;
  request.maxBodyBytes = maxBodyBytes;
  return request;
}

// The kind of HttpException a request raises; none when it answered.
std::optional<HttpException::Kind> failureKind(HttpClient& client, HttpRequest request, std::string* text) {
  try {
    kvtest::run(client.get(std::move(request)));
    return std::nullopt;
  } catch (const HttpException& error) {
    if (text) *text = error.what();
    return error.kind();
  }
}

// The transport as the application reaches it: through the network library, loaded on the first
// request, with the remote URL rule.
class NetworkHttpClientTest : public ::testing::Test {
 protected:
  LocalHttpServer server;
  OnDemandHttpClient client;
};

TEST_F(NetworkHttpClientTest, AnyStatusIsAnAnswerWithItsBodyAndTheRequestCarriesItsHeaders) {
  server.on("/data.json", LocalHttpServer::Response::ok(R"({"a":1})"));
  server.on("/missing", LocalHttpServer::Response::withStatus(404, "gone"));
  HttpRequest request = requestFor(server.url("/data.json"));
  request.headers = {{"Accept", "application/json"}, {"User-Agent", "KoviraViewer/1.0"}};

  auto [status, body] = kvtest::run(client.get(request));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, QByteArray(R"({"a":1})"));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].headers.at("accept"), "application/json");
  EXPECT_EQ(server.requests()[0].headers.at("user-agent"), "KoviraViewer/1.0");

  auto [missingStatus, missingBody] = kvtest::run(client.get(requestFor(server.url("/missing"))));
  EXPECT_EQ(missingStatus, 404);
  EXPECT_EQ(missingBody, QByteArray("gone"));
}

TEST_F(NetworkHttpClientTest, FollowsRedirectsOnlyToAllowedAddresses) {
  server.on("/old", LocalHttpServer::Response::redirect(QByteArray::fromStdString(server.url("/new"))));
  server.on("/new", LocalHttpServer::Response::ok("moved here"));
  server.on("/away", LocalHttpServer::Response::redirect("http://example.com/x"));

  EXPECT_EQ(kvtest::run(client.get(requestFor(server.url("/old")))).second, QByteArray("moved here"));

  std::string text;
  EXPECT_EQ(failureKind(client, requestFor(server.url("/away")), &text), HttpException::Kind::protocol);
  EXPECT_NE(text.find("http://example.com/x"), std::string::npos) << text;
  EXPECT_EQ(server.countOf("/away"), 1);
}

TEST_F(NetworkHttpClientTest, RedirectChainsUpToTheLimitAreFollowedAndLoopsFailNamingWhy) {
  const auto to = [this](const QString& path) {
    return LocalHttpServer::Response::redirect(QByteArray::fromStdString(server.url(path)));
  };
  server.on("/self", to("/self"));
  server.on("/a", to("/b"));
  server.on("/b", to("/a"));
  // /chain0 -> /chain1 -> ... -> /chain11 -> "end"; /short3 is three redirects from its end.
  for (int step = 0; step < 11; ++step) server.on(QString("/chain%1").arg(step), to(QString("/chain%1").arg(step + 1)));
  server.on("/chain11", LocalHttpServer::Response::ok("end"));
  server.on("/short3", to("/chain9"));
  server.on("/relative", LocalHttpServer::Response::redirect("chain10"));
  server.on("/nowhere", LocalHttpServer::Response::withStatus(302));
  server.on("/empty", LocalHttpServer::Response::redirect("", 307));

  for (const char* path : {"/short3", "/relative", "/chain1"}) {
    EXPECT_EQ(kvtest::run(client.get(requestFor(server.url(path)))), std::make_pair(200, QByteArray("end"))) << path;
  }

  struct Case {
    const char* path;
    std::string expected;
  };
  const Case cases[] = {
      {"/self", "Redirect loop: " + server.url("/self") + " was already requested (after 0 redirects)"},
      {"/a", "Redirect loop: " + server.url("/a") + " was already requested (after 1 redirects)"},
      {"/chain0", "Too many redirects (more than 10), the last to " + server.url("/chain11")},
      {"/nowhere", "Redirect without a target: " + server.url("/nowhere") + " answered HTTP 302 with no Location"},
      {"/empty", "Redirect without a target: " + server.url("/empty") + " answered HTTP 307 with no Location"},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(failureKind(client, requestFor(server.url(c.path)), &text), HttpException::Kind::protocol) << c.path;
    EXPECT_EQ(text, c.expected) << c.path;
  }
  EXPECT_EQ(server.countOf("/self"), 1) << "nothing is asked twice";
  EXPECT_EQ(server.countOf("/a"), 1);
  EXPECT_EQ(server.countOf("/chain0"), 1);
  EXPECT_EQ(server.countOf("/nowhere"), 1);
}

// A redirect's body is not the answer: the next hop starts on the redirect's headers, so a body
// that is huge, never ends or trickles is neither read whole nor waited for.
TEST_F(NetworkHttpClientTest, ARedirectIsFollowedOnItsHeadersWithoutItsBody) {
  constexpr int64_t kBodyBytes = 64LL * 1024 * 1024;
  LocalHttpServer::Response huge = LocalHttpServer::Response::redirect(QByteArray::fromStdString(server.url("/new")));
  huge.generatedBytes = kBodyBytes;
  LocalHttpServer::Response endless = huge;
  endless.stallAfterBytes = 1024;
  LocalHttpServer::Response trickle = huge;
  trickle.trickleBytes = 1024;
  trickle.trickleIntervalMs = 100;
  server.on("/huge", huge);
  server.on("/endless", endless);
  server.on("/trickle", trickle);
  server.on("/new", LocalHttpServer::Response::ok("moved here"));

  for (const char* path : {"/huge", "/endless", "/trickle"}) {
    HttpRequest request = requestFor(server.url(path), 20000, 1024);
    request.stallTimeoutMs = 10000;
    std::pair<int, QByteArray> answer;
    try {
      answer = kvtest::run(client.get(request));
    } catch (const HttpException& error) {
      ADD_FAILURE() << path << ": " << error.what();
    }
    EXPECT_EQ(answer, std::make_pair(200, QByteArray("moved here"))) << path;
    const auto& requests = server.requests();
    const auto redirect = std::find_if(requests.begin(), requests.end(),
                                       [&](const LocalHttpServer::Request& r) { return r.path == path; });
    ASSERT_NE(redirect, requests.end()) << path;
    EXPECT_LT(redirect->bodyBytesSent, kBodyBytes / 2) << path << ": the redirect's body was read";
  }
}

TEST_F(NetworkHttpClientTest, TheWholeRequestIsBoundedEvenWhileBytesKeepComing) {
  LocalHttpServer::Response slow = LocalHttpServer::Response::ok(QByteArray(4000, 'x'));
  slow.trickleBytes = 10;
  slow.trickleIntervalMs = 20;
  server.on("/slow", slow);

  std::string text;
  EXPECT_EQ(failureKind(client, requestFor(server.url("/slow"), 300), &text), HttpException::Kind::timeout);
  EXPECT_NE(text.find("timeout"), std::string::npos) << text;
}

TEST_F(NetworkHttpClientTest, BodiesAboveTheCapAreRefusedAnnouncedOrNot) {
  LocalHttpServer::Response announced;
  announced.generatedBytes = 5000;
  LocalHttpServer::Response streamed = announced;
  streamed.omitContentLength = true;
  server.on("/announced", announced);
  server.on("/streamed", streamed);

  for (const char* path : {"/announced", "/streamed"}) {
    EXPECT_EQ(failureKind(client, requestFor(server.url(path), 20000, 4096), nullptr), HttpException::Kind::tooLarge)
        << path;
  }
}

TEST_F(NetworkHttpClientTest, RefusedUrlsAndUnreachableServersRaiseTheirKinds) {
  EXPECT_EQ(failureKind(client, requestFor("file:///etc/hostname"), nullptr), HttpException::Kind::refusedUrl);

  std::string closedPortUrl;
  {
    LocalHttpServer closed;
    closedPortUrl = closed.url("/x");
  }
  EXPECT_EQ(failureKind(client, requestFor(closedPortUrl), nullptr), HttpException::Kind::connection);
}

TEST(OnDemandHttpClientTest, WithoutItsLibraryEveryRequestFailsNamingTheLibraryAndSendsNothing) {
  LocalHttpServer server;
  server.on("/x", LocalHttpServer::Response::ok("x"));
  OnDemandHttpClient client("libkovira_no_such_network.so");
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string text;
    EXPECT_EQ(failureKind(client, requestFor(server.url("/x")), &text), HttpException::Kind::other);
    EXPECT_NE(text.find("Cannot load the network library"), std::string::npos) << text;
    EXPECT_NE(text.find("libkovira_no_such_network.so"), std::string::npos) << text;
  }
  EXPECT_EQ(server.countOf("/x"), 0);
}

TEST(OnDemandHttpClientTest, RequestsStillRunningEndWhenTheClientGoesAway) {
  LocalHttpServer server;
  LocalHttpServer::Response slow = LocalHttpServer::Response::ok(QByteArray(4000, 'x'));
  slow.trickleBytes = 10;
  slow.trickleIntervalMs = 50;
  server.on("/slow", slow);
  auto client = std::make_unique<OnDemandHttpClient>();
  auto task = client->get(requestFor(server.url("/slow")));
  ASSERT_TRUE(kvtest::waitUntil([&] { return server.countOf("/slow") == 1; }, 10000));
  client.reset();
  try {
    kvtest::run(std::move(task));
    ADD_FAILURE() << "the request answered";
  } catch (const HttpException& error) {
    EXPECT_EQ(error.kind(), HttpException::Kind::other);
    EXPECT_NE(std::string(error.what()).find("Request cancelled"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace kv
