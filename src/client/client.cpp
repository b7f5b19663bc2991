/*
 * Carries a request from its settings to a Response. Do and Send share exchange, which finds the
 * address and proxy, hands the request to the transport and lets an AnswerReader judge what comes
 * back. They differ in their size limit, in where the body goes and in how they treat a body cut
 * short.
 */
#include "client/client.h"

#include <utility>

#include "client/answer_reader.h"
#include "client/url.h"
#include "common/text.h"

namespace qo::client {
namespace {

Response failure(Error cause, int statusCode) {
    return Response{statusCode, {}, Error::wrap("Could not perform a request", std::move(cause))};
}

// Holds references only, so it must not outlive the client call that builds it.
struct Parts {
    const ClientSettings& settings;
    const Clock& clock;
    const Environment& environment;
    Transport& transport;
};

AnswerOutcome exchange(const Parts& parts, const Request& request, std::uint64_t bytesLimit, const BodySink& sink) {
    // Checked first because the pins are dereferenced below; on failure nothing has been parsed or
    // sent.
    if (!parts.settings.serverCaPins) return AnswerOutcome{0, parts.settings.serverCaPins.error()};
    // The start is taken before the URL and proxy are worked out, so that this time counts against
    // the request too.
    const RequestLimits limits{.started = parts.clock.now(),
                               .request = parts.settings.requestTimeout,
                               .connect = parts.settings.connectTimeout,
                               .tlsHandshake = parts.settings.tlsHandshakeTimeout};
    auto url = parseUrl(request.url);
    if (!url) return AnswerOutcome{0, std::move(url).error()};
    auto proxy = chooseProxy(*url, parts.environment);
    if (!proxy) return AnswerOutcome{0, std::move(proxy).error()};

    TransportRequest sent{.method = request.method,
                          .url = std::move(url).value(),
                          .proxy = std::move(proxy).value(),
                          .headers = request.headers,
                          .body = request.body,
                          .verifyServerCertificate = parts.settings.verifyServerCertificate,
                          .serverCaPins = *parts.settings.serverCaPins,
                          .limits = limits};
    // Added to the copy in sent, leaving the caller's request alone. The reader inflates the
    // answer if the server takes up the offer.
    sent.headers.emplace_back("Accept-Encoding", "gzip");
    AnswerReader reader(request.method, bytesLimit, sink);
    // The transport calls the reader's head and body while send runs; finish may only judge once
    // it has returned.
    return reader.finish(parts.transport.send(sent, reader));
}

}  // namespace

// The clock is kept by reference and must outlive the client.
Client::Client(ClientSettings settings, Clock& clock, Environment environment, std::unique_ptr<Transport> transport)
    : settings_(settings), clock_(clock), environment_(std::move(environment)), transport_(std::move(transport)) {}

Client::~Client() = default;

Response Client::Do(Request request) const {
    // Removes every spelling of the header, such as "content-type", so that exactly one
    // Content-Type is sent.
    std::erase_if(request.headers,
                  [](const auto& header) { return equalsIgnoringAsciiCase(header.first, "Content-Type"); });
    request.headers.emplace_back("Content-Type", "application/json");
    std::string body;
    const AnswerOutcome outcome =
        exchange(Parts{settings_, clock_, environment_, *transport_}, request, settings_.answerBytesLimit,
                 [&body](std::string_view piece) {
                     body.append(piece);
                     return true;
                 });
    // An error that only cut the body short is dropped here and the part that arrived is returned.
    // Any other error discards the collected bytes.
    if (outcome.error && !outcome.bodyCutShort) return failure(*outcome.error, outcome.statusCode);
    return Response{outcome.statusCode, std::move(body), std::nullopt};
}

void Client::closeKeptConnections() const { transport_->closeKeptConnections(); }

Response Client::Send(const Request& request, const BodySink& sink) const {
    const AnswerOutcome outcome =
        exchange(Parts{settings_, clock_, environment_, *transport_}, request, settings_.streamedBytesLimit, sink);
    // A cut-short body is an error here: the sink already has the earlier pieces, and this is the
    // only sign that they are not the whole.
    if (outcome.error) return failure(*outcome.error, outcome.statusCode);
    return Response{outcome.statusCode, {}, std::nullopt};
}

}  // namespace qo::client
