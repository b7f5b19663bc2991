/*
 * Performs requests over synchronous WinHTTP calls. Send resolves the URL and proxy, takes the
 * session kept for that proxy, opens a connection and request on it, sends, waits for the headers
 * and then streams the body to the sink; Do wraps Send and collects the pieces. One deadline spans
 * all of this, and the WinHTTP timeouts are set again from it before each blocking stage. Sessions
 * are shared between requests under a mutex, while the other handles live for one request.
 */
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/deadline.h"
#include "client/gzip_inflater.h"
#include "client/proxy.h"
#include "client/url.h"
#include "common/win_handles.h"
#include "common/text.h"
#include "common/wide.h"
#include "common/windows_error.h"

namespace qo::client {
namespace {

constexpr DWORD kIgnoreCertificateErrors = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                                           SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                                           SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;

constexpr DWORD kReadPieceBytes = 64 * 1024;

// The texts for WinHTTP's own codes are in winhttp.dll, so that module is named for the lookup.
Error winhttpError(DWORD code) { return systemError(code, L"winhttp.dll"); }

// Must run straight after the failed call, before another API call can overwrite the thread's last
// error.
Error lastWinhttpError() { return winhttpError(GetLastError()); }

std::string environmentVariable(const std::string& name) {
    const std::wstring wideName = toWide(name);
    // With no buffer the call returns the size including the terminating null, or 0 for an unset
    // variable.
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    // On success the length excludes the null, so it is below size: "abc" gives size 4, then
    // length 3. A length of size or more means the variable grew between the two calls, and it is
    // then treated as unset.
    if (length == 0 || length >= size) return {};
    value.resize(length);
    return fromWide(value);
}

Outcome setTimeouts(HINTERNET request, const OperationTimeouts& timeouts) {
    if (!WinHttpSetTimeouts(request, timeouts.resolveMs, timeouts.connectMs, timeouts.sendMs, timeouts.receiveMs)) {
        return lastWinhttpError();
    }
    DWORD responseMs = static_cast<DWORD>(timeouts.receiveMs);
    // Wine takes the wait for the answer's headers from this option alone.
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof(responseMs));
    return {};
}

std::wstring headerBlock(const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string block;
    // WinHTTP expects the headers as one string with CRLF between them: Accept-Encoding with gzip
    // becomes "Accept-Encoding: gzip\r\n".
    for (const auto& [name, value] : headers) block += name + ": " + value + "\r\n";
    return toWide(block);
}

Result<int> statusCodeOf(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof(status);
    // The number flag makes WinHTTP write a DWORD instead of text, which is why the buffer is
    // exactly that size.
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        return lastWinhttpError();
    }
    return static_cast<int>(status);
}

bool isGzipEncoded(HINTERNET request) {
    wchar_t value[64] = {};
    DWORD size = sizeof(value);
    // A missing header and a value too long for the buffer both fail here and count as not gzip.
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_ENCODING, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return false;
    }
    // WinHTTP returns the size in bytes without the terminator, so "gzip" comes back as 8 and is
    // halved to 4 characters.
    return equalsIgnoringAsciiCase(fromWide(std::wstring_view(value, size / sizeof(wchar_t))), "gzip");
}

// A failure while reading ends the body where it is, without an error: the
// caller gets what arrived.
void readBody(HINTERNET request, const Deadline& deadline, bool gzip, const BodySink& sink) {
    GzipInflater inflater;
    std::string piece(kReadPieceBytes, '\0');
    std::string inflated;
    while (!deadline.expired()) {
        // Set again for each read, so that a slow body gets what remains of the deadline and not a
        // fresh timeout per piece.
        if (!setTimeouts(request, deadline.timeouts())) return;
        DWORD read = 0;
        // A successful read of 0 bytes is the normal end of the body.
        if (!WinHttpReadData(request, piece.data(), kReadPieceBytes, &read) || read == 0) return;
        const std::string_view data(piece.data(), read);
        if (!gzip) {
            if (!sink(data)) return;
            continue;
        }
        inflated.clear();
        const Outcome fed = inflater.feed(data, inflated);
        // Output is handed on before the inflater's result is looked at, so whatever was inflated
        // ahead of corrupt data still reaches the sink. A piece may also yield no output yet, and
        // the sink is then not called.
        if (!inflated.empty() && !sink(inflated)) return;
        if (!fed) return;
    }
}

Response failure(Error cause, int statusCode = 0) {
    return Response{statusCode, {}, Error::wrap("Could not perform a request", std::move(cause))};
}

// One WinHTTP session per way out (direct, or one proxy): Wine ignores
// WINHTTP_OPTION_PROXY on requests and honours only the session's proxy.
struct WinHttpSession {
    UniqueWinHttpHandle handle;
    // Where WinHTTP refuses to decompress (older Windows, Wine), gzip is
    // asked for and inflated here.
    bool inflatesItself = false;
};

// Only a failure to open the session is an error. The two options set afterwards are optional, and
// a refusal changes how the session works but does not fail it.
Result<std::shared_ptr<const WinHttpSession>> openSession(const std::optional<ProxyServer>& proxy) {
    auto session = std::make_shared<WinHttpSession>();
    if (proxy) {
        const std::wstring server = toWide(proxy->host + ":" + std::to_string(proxy->port));
        session->handle.reset(WinHttpOpen(L"quorvane-orchestrator", WINHTTP_ACCESS_TYPE_NAMED_PROXY, server.c_str(),
                                          WINHTTP_NO_PROXY_BYPASS, 0));
    } else {
        session->handle.reset(WinHttpOpen(L"quorvane-orchestrator", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    }
    if (!session->handle) return lastWinhttpError();

    // Refused by older Windows and by Wine; HTTP/1.1 is used then.
    DWORD protocols = WINHTTP_PROTOCOL_FLAG_HTTP2;
    WinHttpSetOption(session->handle.get(), WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &protocols, sizeof(protocols));

    DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_GZIP;
    // When WinHTTP accepts the option it asks for gzip and inflates by itself, so the flag is the
    // opposite of the call's success.
    session->inflatesItself = !WinHttpSetOption(session->handle.get(), WINHTTP_OPTION_DECOMPRESSION, &decompression,
                                                sizeof(decompression));
    return std::shared_ptr<const WinHttpSession>(std::move(session));
}

}  // namespace

struct Client::Session {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const WinHttpSession>> byProxy;  // "" for direct

    // Finds or opens the session for a proxy. The key is host and port, so host "proxy" with port
    // 8080 gives "proxy:8080", and requests through the same proxy reuse one session.
    Result<std::shared_ptr<const WinHttpSession>> forProxy(const std::optional<ProxyServer>& proxy) {
        const std::string key = proxy ? proxy->host + ":" + std::to_string(proxy->port) : std::string();
        // Held while opening as well, so two threads asking for the same proxy cannot both open a
        // session.
        std::lock_guard lock(mutex);
        if (const auto found = byProxy.find(key); found != byProxy.end()) return found->second;
        auto opened = openSession(proxy);
        // A failure is not stored, so the next request tries to open the session again.
        if (opened) byProxy.emplace(key, *opened);
        return opened;
    }
};

Environment processEnvironment() {
    std::vector<std::pair<std::string, std::string>> values;
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"}) {
        values.emplace_back(name, environmentVariable(name));
    }
    // The values are copied into the returned function, so changes to the environment after this
    // call are not seen. A name outside the list gives an empty string, just like an unset one.
    return [values](const std::string& name) {
        for (const auto& [key, value] : values) {
            if (key == name) return value;
        }
        return std::string();
    };
}

// No session is opened yet; the first request for each proxy does that. The clock is held by
// reference and must outlive the client.
Client::Client(ClientSettings settings, Clock& clock, Environment environment)
    : settings_(settings), clock_(clock), environment_(std::move(environment)),
      session_(std::make_unique<Session>()) {}

Client::~Client() = default;

Response Client::Do(Request request) const {
    std::erase_if(request.headers, [](const auto& header) { return equalsIgnoringAsciiCase(header.first, "Content-Type"); });
    request.headers.emplace_back("Content-Type", "application/json");
    std::string body;
    // The collecting sink never stops the reading, so the body ends only where Send ends it.
    Response response = Send(request, [&body](std::string_view piece) {
        body.append(piece);
        return true;
    });
    if (!response.error) response.responseBytes = std::move(body);
    return response;
}

Response Client::Send(const Request& request, const BodySink& sink) const {
    // Started before anything else, so that parsing, connecting, sending and reading share a
    // single time budget.
    const Deadline deadline(clock_, settings_.requestTimeout);
    auto url = parseUrl(request.url);
    if (!url) return failure(std::move(url).error());
    auto proxy = chooseProxy(*url, environment_);
    if (!proxy) return failure(std::move(proxy).error());
    auto session = session_->forProxy(*proxy);
    if (!session) return failure(std::move(session).error());

    // This makes no network contact yet; WinHttpSendRequest connects. The handle is declared
    // before the request handle so that it is closed after it.
    UniqueWinHttpHandle connection(WinHttpConnect((*session)->handle.get(), toWide(url->host).c_str(), url->port, 0));
    if (!connection) return failure(lastWinhttpError());
    const DWORD secure = url->scheme == "https" ? WINHTTP_FLAG_SECURE : 0;
    UniqueWinHttpHandle handle(WinHttpOpenRequest(connection.get(), toWide(request.method).c_str(),
                                             toWide(url->target).c_str(), nullptr, WINHTTP_NO_REFERER,
                                             WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
    if (!handle) return failure(lastWinhttpError());
    HINTERNET http = handle.get();

    // Must be set before sending, since the TLS handshake takes place during WinHttpSendRequest.
    // If WinHTTP refuses the flags, the request fails without being sent.
    if (!settings_.verifyServerCertificate) {
        DWORD flags = kIgnoreCertificateErrors;
        if (!WinHttpSetOption(http, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof(flags))) {
            return failure(lastWinhttpError());
        }
    }
    auto headers = request.headers;
    // Added only when WinHTTP will not decompress; otherwise it announces gzip itself.
    if ((*session)->inflatesItself) headers.emplace_back("Accept-Encoding", "gzip");
    const std::wstring headerText = headerBlock(headers);

    if (Outcome set = setTimeouts(http, deadline.timeouts()); !set) return failure(std::move(set).error());
    const DWORD bodyBytes = static_cast<DWORD>(request.body.size());
    void* body = bodyBytes == 0 ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data());
    // A header length of -1 tells WinHTTP to measure the null-terminated text. The body goes out
    // in this same call, so its size is given both as the optional data and as the total.
    if (!WinHttpSendRequest(http, headerText.c_str(), static_cast<DWORD>(-1L), body, bodyBytes, bodyBytes, 0)) {
        return failure(lastWinhttpError());
    }
    // Sending may have used up the time. Testing here keeps the wait for an answer from starting
    // on a spent deadline, and the failure reads as a WinHTTP timeout.
    if (deadline.expired()) return failure(winhttpError(ERROR_WINHTTP_TIMEOUT));
    if (Outcome set = setTimeouts(http, deadline.timeouts()); !set) return failure(std::move(set).error());
    if (!WinHttpReceiveResponse(http, nullptr)) return failure(lastWinhttpError());
    auto status = statusCodeOf(http);
    if (!status) return failure(std::move(status).error());

    // Inflation needs both conditions: a session that leaves gzip to this code and an answer that
    // really is gzip, since a server may ignore the offer.
    readBody(http, deadline, (*session)->inflatesItself && isGzipEncoded(http), sink);
    return Response{*status, {}, std::nullopt};
}

}  // namespace qo::client
