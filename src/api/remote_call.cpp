/*
 * Builds a request below the API URL and sends it, turning a missing answer into an Error. An HTTP
 * error status still counts as an answer here, so callers must look at statusCode themselves.
 */
#include "api/remote_call.h"

#include <utility>

#include "client/url.h"

namespace qo::api {

Result<client::Request> newRequest(dns::ServerLocator& locator, std::string method, const std::string& path,
                                   std::string body) {
    QO_ASSIGN_OR_WRAP(std::string apiURL, locator.GetQuorvaneAPIURL(), "Could not determine remote server url");
    // Joined without a separator or any encoding: `path` must bring its leading "/" and have
    // outside text encoded already.
    std::string url = apiURL + path;
    // Parsed just for the check, so a malformed URL fails before anything is sent.
    QO_TRY_WRAP(client::parseUrl(url), "Could not create remote api request");
    return client::Request{.method = std::move(method), .url = std::move(url), .body = std::move(body)};
}

Result<client::Response> perform(const client::Client& client, client::Request request) {
    client::Response response = client.Do(std::move(request));
    if (response.error) return Error::wrap("Could not perform remote api call", std::move(*response.error));
    return response;
}

Error remoteCallFailed(int statusCode) { return Error("Remote api call failed with code " + std::to_string(statusCode)); }

}  // namespace qo::api
