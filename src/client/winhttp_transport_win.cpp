#include <windows.h>
#include <winhttp.h>

#include <array>
#include <charconv>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "client/request_timer.h"
#include "client/server_chain_win.h"
#include "client/server_pins.h"
#include "client/winhttp_transport.h"
#include "common/grow_to_fit.h"
#include "common/wide.h"
#include "common/win_handles.h"
#include "common/windows_error.h"

namespace qo::client {
namespace {

constexpr DWORD kIgnoreCertificateErrors = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                                           SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                                           SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;

constexpr DWORD kReadPieceBytes = 64 * 1024;

Error winhttpError(DWORD code) { return systemError(code, L"winhttp.dll"); }

Error lastWinhttpError() { return winhttpError(GetLastError()); }

// What one request shares with WinHTTP's status callback. The callback may
// still run after the caller has given up at its deadline and left (Wine
// goes on with an abandoned operation, and reports the handle closed late or
// never), so all it touches lives here, on the heap, owned by the request
// itself until WinHTTP reports the handle closed.
struct Exchange {
    std::mutex mutex;
    std::condition_variable changed;

    // The operation under way has finished, with `error` (0 for success)
    // and, for a read, `bytesRead` bytes in `buffer`.
    bool completed = false;
    DWORD error = 0;
    DWORD bytesRead = 0;
    RequestStage stage = RequestStage::connecting;

    std::shared_ptr<Exchange> self;

    // WinHTTP reads and writes these while an operation is under way.
    std::wstring headers;
    std::string body;
    std::array<char, kReadPieceBytes> buffer{};
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, void* information, DWORD length) {
    auto* exchange = reinterpret_cast<Exchange*>(context);
    if (exchange == nullptr) return;
    // Released after the notification below, when this was the last owner.
    std::shared_ptr<Exchange> closing;
    {
        std::lock_guard lock(exchange->mutex);
        switch (status) {
        case WINHTTP_CALLBACK_STATUS_RESOLVING_NAME:
        case WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER:
            exchange->stage = RequestStage::connecting;
            break;
        case WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER:
            exchange->stage = RequestStage::handshaking;
            break;
        case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
            exchange->stage = RequestStage::exchanging;
            break;
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            exchange->completed = true;
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            exchange->completed = true;
            exchange->bytesRead = length;
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            exchange->completed = true;
            exchange->error = static_cast<WINHTTP_ASYNC_RESULT*>(information)->dwError;
            break;
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            closing = std::move(exchange->self);
            break;
        default:
            return;
        }
    }
    exchange->changed.notify_all();
}

Result<std::optional<std::string>> headerValue(HINTERNET request, DWORD query) {
    auto value = growToFit<std::wstring>(64, [request, query](std::wstring& buffer) -> Result<Fill> {
        DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        if (WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &bytes,
                                WINHTTP_NO_HEADER_INDEX)) {
            return Fill{true, bytes / sizeof(wchar_t)};
        }
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) return Fill{false, bytes / sizeof(wchar_t) + 1};
        return lastWinhttpError();
    });
    if (!value) {
        if (holdsSystemError(value.error(), ERROR_WINHTTP_HEADER_NOT_FOUND)) return std::optional<std::string>();
        return std::move(value).error();
    }
    return std::optional<std::string>(fromWide(*value));
}

Result<AnswerHead> headOf(HINTERNET request) {
    AnswerHead head;
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        return lastWinhttpError();
    }
    head.statusCode = static_cast<int>(status);
    QO_ASSIGN_OR_RETURN(const auto encoding, headerValue(request, WINHTTP_QUERY_CONTENT_ENCODING));
    head.contentEncoding = encoding.value_or("");
    QO_ASSIGN_OR_RETURN(const auto length, headerValue(request, WINHTTP_QUERY_CONTENT_LENGTH));
    if (length) {
        std::uint64_t bytes = 0;
        const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), bytes);
        if (error == std::errc{} && end == length->data() + length->size()) head.contentLength = bytes;
    }
    return head;
}

std::wstring headerBlock(const Headers& headers) {
    std::string block;
    for (const auto& [name, value] : headers) block += name + ": " + value + "\r\n";
    return toWide(block);
}

// One request under way: each WinHTTP operation is started here and waited
// for on the caller's clock, within the request's limits.
class RunningRequest {
public:
    RunningRequest(Clock& clock, const RequestLimits& limits, HINTERNET handle, std::shared_ptr<Exchange> exchange)
        : clock_(clock), timer_(clock, limits), handle_(handle), exchange_(std::move(exchange)) {}

    Outcome run(const std::function<BOOL()>& start) {
        const OperationTimeouts backstops = timer_.backstops();
        if (!WinHttpSetTimeouts(handle_, backstops.resolveMs, backstops.connectMs, backstops.sendMs,
                                backstops.receiveMs)) {
            return lastWinhttpError();
        }
        DWORD responseMs = static_cast<DWORD>(backstops.receiveMs);
        // Wine takes the wait for the answer's headers from this option alone.
        WinHttpSetOption(handle_, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof(responseMs));
        {
            std::lock_guard lock(exchange_->mutex);
            exchange_->completed = false;
            exchange_->error = 0;
            exchange_->bytesRead = 0;
        }
        // The callback may run on this thread before the call returns.
        if (!start()) return lastWinhttpError();
        std::unique_lock lock(exchange_->mutex);
        while (!exchange_->completed) {
            timer_.enter(exchange_->stage);
            if (auto passed = timer_.passedLimit()) return std::move(*passed);
            clock_.waitUntil(exchange_->changed, lock, timer_.wakeAt());
        }
        if (exchange_->error != 0) return winhttpError(exchange_->error);
        return {};
    }

    DWORD bytesRead() {
        std::lock_guard lock(exchange_->mutex);
        return exchange_->bytesRead;
    }

private:
    Clock& clock_;
    RequestTimer timer_;
    HINTERNET handle_;
    std::shared_ptr<Exchange> exchange_;
};

class WinHttpTransport final : public Transport {
    using SharedSession = std::shared_ptr<const UniqueWinHttpHandle>;

public:
    explicit WinHttpTransport(Clock& clock) : clock_(clock) {}

    Outcome send(const TransportRequest& request, AnswerSink& sink) override {
        QO_ASSIGN_OR_RETURN(const SharedSession session, sessionFor(request.proxy));
        UniqueWinHttpHandle connection(WinHttpConnect(session->get(), toWide(request.url.host).c_str(), request.url.port, 0));
        if (!connection) return lastWinhttpError();
        const DWORD secure = request.url.scheme == "https" ? WINHTTP_FLAG_SECURE : 0;
        // Closed before the connection, on every way out.
        UniqueWinHttpHandle handle(WinHttpOpenRequest(connection.get(), toWide(request.method).c_str(),
                                                      toWide(request.url.target).c_str(), nullptr,
                                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
        if (!handle) return lastWinhttpError();
        if (request.proxy && !request.proxy->username.empty()) {
            QO_TRY(sendProxyCredentials(handle.get(), *request.proxy));
        }
        if (!request.verifyServerCertificate) {
            DWORD flags = kIgnoreCertificateErrors;
            if (!WinHttpSetOption(handle.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof(flags))) {
                return lastWinhttpError();
            }
        }
        QO_ASSIGN_OR_RETURN(const std::shared_ptr<Exchange> exchange, watch(handle.get(), request));
        return exchangeOver(handle.get(), exchange, request, sink);
    }

    // The session's pooled connections close with it; a request under way
    // keeps its own session open until it ends.
    void closeKeptConnections() override {
        std::map<std::string, SharedSession> closing;
        const std::lock_guard lock(mutex_);
        closing.swap(sessions_);
    }

private:
    // Basic, for the first request already where WinHTTP sends them unasked.
    // Never as a header of our own: WinHTTP would pass it on through the
    // tunnel to the server.
    static Outcome sendProxyCredentials(HINTERNET handle, const ProxyServer& proxy) {
        if (!WinHttpSetCredentials(handle, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                                   toWide(proxy.username).c_str(), toWide(proxy.password).c_str(), nullptr)) {
            return Error::wrap("Could not set the proxy's credentials", lastWinhttpError());
        }
        return {};
    }

    static Outcome checkPins(HINTERNET handle, const std::vector<Sha256Digest>& pins) {
        QO_ASSIGN_OR_WRAP(std::vector<ChainCertificate> chain, serverChain(handle),
                          "Could not read the server's certificate chain");
        return checkServerChain(pins, chain);
    }

    // The exchange, owning itself from here until WinHTTP reports the
    // handle closed.
    static Result<std::shared_ptr<Exchange>> watch(HINTERNET handle, const TransportRequest& request) {
        auto exchange = std::make_shared<Exchange>();
        exchange->headers = headerBlock(request.headers);
        exchange->body = request.body;
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(exchange.get());
        if (!WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context))) {
            return lastWinhttpError();
        }
        exchange->self = exchange;
        if (WinHttpSetStatusCallback(handle, onStatus, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0) ==
            WINHTTP_INVALID_STATUS_CALLBACK) {
            exchange->self.reset();
            return lastWinhttpError();
        }
        return exchange;
    }

    // With pins, the body waits until the connection's chain has passed:
    // WinHTTP shows the server's certificate only once the request's head is
    // on its way. The answer waits for the chain of the connection it came
    // over, which a redirect may have changed.
    static Outcome sendAndReceive(RunningRequest& running, HINTERNET handle, const std::shared_ptr<Exchange>& exchange,
                                  const TransportRequest& request) {
        const bool pinned = !request.serverCaPins.empty();
        const DWORD bodyBytes = static_cast<DWORD>(exchange->body.size());
        const DWORD sentBytes = pinned ? 0 : bodyBytes;
        void* body = bodyBytes == 0 ? WINHTTP_NO_REQUEST_DATA : exchange->body.data();
        const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(exchange.get());
        QO_TRY(running.run([&] {
            return WinHttpSendRequest(handle, exchange->headers.c_str(), static_cast<DWORD>(-1L),
                                      sentBytes == 0 ? WINHTTP_NO_REQUEST_DATA : body, sentBytes, bodyBytes, context);
        }));
        if (pinned) {
            QO_TRY(checkPins(handle, request.serverCaPins));
            if (bodyBytes > 0) {
                QO_TRY(running.run([&] { return WinHttpWriteData(handle, body, bodyBytes, nullptr); }));
            }
        }
        QO_TRY(running.run([handle] { return WinHttpReceiveResponse(handle, nullptr); }));
        if (pinned) QO_TRY(checkPins(handle, request.serverCaPins));
        return {};
    }

    // A proxy that answered 407 and takes Basic credentials, which the
    // setting holds: they are set for the request's second and last try.
    static Result<bool> credentialsAskedFor(HINTERNET handle, const TransportRequest& request) {
        if (!request.proxy || request.proxy->username.empty()) return false;
        DWORD status = 0;
        DWORD size = sizeof(status);
        if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            return lastWinhttpError();
        }
        if (status != HTTP_STATUS_PROXY_AUTH_REQ) return false;
        DWORD supported = 0;
        DWORD first = 0;
        DWORD target = 0;
        if (!WinHttpQueryAuthSchemes(handle, &supported, &first, &target) ||
            (supported & WINHTTP_AUTH_SCHEME_BASIC) == 0) {
            return false;
        }
        QO_TRY(sendProxyCredentials(handle, *request.proxy));
        return true;
    }

    Outcome exchangeOver(HINTERNET handle, const std::shared_ptr<Exchange>& exchange, const TransportRequest& request,
                         AnswerSink& sink) {
        RunningRequest running(clock_, request.limits, handle, exchange);
        QO_TRY(sendAndReceive(running, handle, exchange, request));
        QO_ASSIGN_OR_RETURN(const bool askedFor, credentialsAskedFor(handle, request));
        if (askedFor) QO_TRY(sendAndReceive(running, handle, exchange, request));
        QO_ASSIGN_OR_RETURN(const AnswerHead head, headOf(handle));
        if (!sink.head(head)) return {};
        while (true) {
            QO_TRY(running.run(
                [&] { return WinHttpReadData(handle, exchange->buffer.data(), kReadPieceBytes, nullptr); }));
            const DWORD read = running.bytesRead();
            if (read == 0) return {};
            if (!sink.body(std::string_view(exchange->buffer.data(), read))) return {};
        }
    }

    // One session per way out (direct, or one proxy): Wine ignores
    // WINHTTP_OPTION_PROXY on requests and honours only the session's proxy.
    Result<SharedSession> sessionFor(const std::optional<ProxyServer>& proxy) {
        const std::string key = proxy ? proxy->host + ":" + std::to_string(proxy->port) : std::string();
        std::lock_guard lock(mutex_);
        if (const auto found = sessions_.find(key); found != sessions_.end()) return found->second;
        UniqueWinHttpHandle session;
        if (proxy) {
            session.reset(WinHttpOpen(L"quorvane-orchestrator", WINHTTP_ACCESS_TYPE_NAMED_PROXY, toWide(key).c_str(),
                                      WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
        } else {
            session.reset(WinHttpOpen(L"quorvane-orchestrator", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
        }
        if (!session) return lastWinhttpError();
        // Refused by older Windows and by Wine; HTTP/1.1 is used then.
        DWORD protocols = WINHTTP_PROTOCOL_FLAG_HTTP2;
        WinHttpSetOption(session.get(), WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &protocols, sizeof(protocols));
        auto opened = std::make_shared<const UniqueWinHttpHandle>(std::move(session));
        sessions_.emplace(key, opened);
        return opened;
    }

    Clock& clock_;
    std::mutex mutex_;
    std::map<std::string, SharedSession> sessions_;  // "" for direct
};

}  // namespace

std::unique_ptr<Transport> makeWinHttpTransport(Clock& clock) { return std::make_unique<WinHttpTransport>(clock); }

}  // namespace qo::client
