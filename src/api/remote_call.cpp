#include "api/remote_call.h"

#include <utility>

#include "client/url.h"

namespace qo::api {

Result<client::Request> newRequest(dns::ServerLocator& locator, std::string method, const std::string& path,
                                   std::string body) {
    Result<std::string> apiURL = locator.GetQuorvaneAPIURL();
    if (!apiURL) return Error::wrap("Could not determine remote server url", std::move(apiURL).error());
    std::string url = *apiURL + path;
    if (Result<client::Url> parsed = client::parseUrl(url); !parsed) {
        return Error::wrap("Could not create remote api request", std::move(parsed).error());
    }
    return client::Request{.method = std::move(method), .url = std::move(url), .body = std::move(body)};
}

Result<client::Response> perform(const client::Client& client, client::Request request) {
    client::Response response = client.Do(std::move(request));
    if (response.error) return Error::wrap("Could not perform remote api call", std::move(*response.error));
    return response;
}

Error remoteCallFailed(int statusCode) { return Error("Remote api call failed with code " + std::to_string(statusCode)); }

}  // namespace qo::api
