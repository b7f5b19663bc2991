// The one HTTPS client of the process. Do() marks a request as JSON, sends
// it and reads the whole answer; status codes are the caller's to judge.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/proxy.h"
#include "client/transport.h"
#include "common/clock.h"
#include "common/error.h"
#include "common/result.h"
#include "common/sha256_digest.h"

namespace qo::client {

inline constexpr std::chrono::seconds kRequestTimeout{120};
inline constexpr std::chrono::seconds kConnectTimeout{10};
inline constexpr std::chrono::seconds kTlsHandshakeTimeout{10};
// Far above any answer of the management server's JSON API.
inline constexpr std::uint64_t kAnswerBytesLimit = std::uint64_t{64} << 20;
// Far above an update package, whose two executables take a few MiB each.
inline constexpr std::uint64_t kStreamedBytesLimit = std::uint64_t{256} << 20;

struct Request {
    std::string method{};
    std::string url{};
    std::string body{};
    Headers headers{};
};

// An answer, or the error that stopped the request. A status code may come
// with an error when an answer arrived before the failure; otherwise it is 0.
struct Response {
    int statusCode = 0;
    std::string responseBytes;
    std::optional<Error> error;
};

// Takes the answer body piece by piece; returning false stops the reading.
using BodySink = std::function<bool(std::string_view piece)>;

// What the agent's cycle tells the client once its exchanges are done: a
// connection kept past the cycle wakes the process until it expires.
class KeptConnections {
public:
    virtual ~KeptConnections() = default;
    virtual void closeKeptConnections() const = 0;
};

struct ClientSettings {
    bool verifyServerCertificate = true;
    Duration requestTimeout = kRequestTimeout;
    Duration connectTimeout = kConnectTimeout;
    Duration tlsHandshakeTimeout = kTlsHandshakeTimeout;
    std::uint64_t answerBytesLimit = kAnswerBytesLimit;      // what Do collects
    std::uint64_t streamedBytesLimit = kStreamedBytesLimit;  // what Send hands on
    // The certificates one of which the server's chain must hold (none: any
    // chain), or why they could not be had: then every request fails with
    // that, and none is sent.
    Result<std::vector<Sha256Digest>> serverCaPins = std::vector<Sha256Digest>{};
};

class Client final : public KeptConnections {
public:
    Client(ClientSettings settings, Clock& clock, Environment environment, std::unique_ptr<Transport> transport);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // A body whose reading fails, is cut short or runs into the time limit
    // comes back as far as it arrived, with no error (the caller's decoding
    // then fails); one larger than the limit is an error.
    Response Do(Request request) const;

    // Sends the request as given and hands the (decompressed) answer body to
    // `sink` instead of collecting it; the response carries no body. A body
    // that is cut short, corrupt, too large or stopped by the time limit is
    // an error. The sink stopping the reading is not.
    Response Send(const Request& request, const BodySink& sink) const;

    const ClientSettings& settings() const { return settings_; }

    void closeKeptConnections() const override;

private:
    ClientSettings settings_;
    Clock& clock_;
    Environment environment_;
    std::unique_ptr<Transport> transport_;
};

}  // namespace qo::client
