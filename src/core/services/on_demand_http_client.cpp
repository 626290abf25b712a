/*
 * Resolves the factory symbol on the first send, keeps the client it returns in inner_, and
 * forwards that request and later ones to it.
 */
#include "core/services/on_demand_http_client.h"

#include "core/platform/channel/plugin_library.h"
#include "core/services/remote_url_policy.h"

namespace kv {

namespace {

using CreateClient = HttpClient* (*)(const RemoteUrlChecks*);
constexpr const char* kCreateSymbol = "kovira_create_network_http_client";

}  // namespace

OnDemandHttpClient::OnDemandHttpClient(std::string libraryFileName) : libraryFileName_(std::move(libraryFileName)) {}

OnDemandHttpClient::~OnDemandHttpClient() = default;

QCoro::Task<HttpResponse> OnDemandHttpClient::send(HttpRequest request, HttpBodySink& sink) {
  if (!inner_) {
    std::string error;
    const auto create = PluginLibrary::resolveAs<CreateClient>(libraryFileName_, kCreateSymbol, &error);
    // inner_ stays empty on this path, so the next send tries to resolve the symbol again and can
    // still succeed.
    if (!create) throw HttpException(HttpException::Kind::other, "Cannot load the network library: " + error);
    const RemoteUrlChecks checks = remoteUrlChecks();
    inner_.reset(create(&checks));
  }
  co_return co_await inner_->send(std::move(request), sink);
}

}  // namespace kv
