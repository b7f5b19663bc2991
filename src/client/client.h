// The one HTTPS client of the process. Do() marks a request as JSON, sends
// it and reads the whole answer; status codes are the caller's to judge.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/proxy.h"
#include "common/clock.h"
#include "common/error.h"

namespace qo::client {

inline constexpr std::chrono::seconds kRequestTimeout{120};

struct Request {
    std::string method{};
    std::string url{};
    std::string body{};
    std::vector<std::pair<std::string, std::string>> headers{};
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

struct ClientSettings {
    bool verifyServerCertificate = true;
    Duration requestTimeout = kRequestTimeout;
};

// HTTPS_PROXY, HTTP_PROXY and NO_PROXY (either case) as they are now.
Environment processEnvironment();

class Client {
public:
    Client(ClientSettings settings, Clock& clock, Environment environment);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Response Do(Request request) const;

    // Sends the request as given and hands the answer body to `sink`
    // instead of collecting it; the response carries no body.
    Response Send(const Request& request, const BodySink& sink) const;

    const ClientSettings& settings() const { return settings_; }

private:
    struct Session;

    ClientSettings settings_;
    Clock& clock_;
    Environment environment_;
    std::unique_ptr<Session> session_;
};

// The shared client, built on the first call with certificate verification
// as the settings store says at that moment.
Client& GetClient();

}  // namespace qo::client
