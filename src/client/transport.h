// The seam under the client: sending one request and handing its answer, as
// it arrives, to a sink. WinHTTP in the programs; a fake in the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/proxy.h"
#include "client/url.h"
#include "common/clock.h"
#include "common/result.h"
#include "common/sha256_digest.h"

namespace qo::client {

using Headers = std::vector<std::pair<std::string, std::string>>;

// How long one request may take: as a whole, from `started`, and for each
// connection and TLS handshake it makes on its way (redirects may make
// several).
struct RequestLimits {
    Instant started{};
    Duration request{};
    Duration connect{};
    Duration tlsHandshake{};
};

struct TransportRequest {
    std::string method{};
    Url url{};
    std::optional<ProxyServer> proxy{};  // nullopt: direct
    Headers headers{};
    std::string body{};
    bool verifyServerCertificate = true;
    // When there are any, each connection's chain must hold one of them
    // (server_pins.h), whether verification is on or off; it is checked
    // before the request's body is sent and before the answer is read.
    std::vector<Sha256Digest> serverCaPins{};
    RequestLimits limits{};
};

struct AnswerHead {
    int statusCode = 0;
    std::string contentEncoding{};                 // empty when absent
    std::optional<std::uint64_t> contentLength{};  // nullopt when absent
};

class AnswerSink {
public:
    virtual ~AnswerSink() = default;

    // The head of the final answer (after redirects), once, before its body.
    // Returning false ends the request.
    virtual bool head(const AnswerHead& head) = 0;

    // The next piece of the body as it came over the wire, still encoded.
    // Returning false ends the request.
    virtual bool body(std::string_view piece) = 0;
};

class Transport {
public:
    virtual ~Transport() = default;

    // Sends `request` and hands its answer to `sink` until the body ends,
    // the sink stops it, or the request fails: then the error, which may
    // come after the head and part of the body. Never throws.
    virtual Outcome send(const TransportRequest& request, AnswerSink& sink) = 0;

    // Ends the connections kept open for later requests; the next request
    // opens its own.
    virtual void closeKeptConnections() = 0;
};

}  // namespace qo::client
