// The steps every call of the management server API shares: the request to
// a path below the API URL, and its sending through the client.
#pragma once

#include <string>

#include "client/client.h"
#include "common/result.h"
#include "dns/dns.h"

namespace qo::api {

inline constexpr int kStatusOK = 200;
inline constexpr int kStatusNotFound = 404;

// The API URL with `path` appended, as a request the client can send.
Result<client::Request> newRequest(dns::ServerLocator& locator, std::string method, const std::string& path,
                                   std::string body);

// The answer's status and body; an error only when no answer came.
Result<client::Response> perform(const client::Client& client, client::Request request);

// "Remote api call failed with code <status>"
Error remoteCallFailed(int statusCode);

}  // namespace qo::api
