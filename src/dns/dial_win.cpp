/*
 * Tries to connect to "host:port" and reports only whether that worked. dialWithTimeout() starts
 * Winsock, resolves the name and hands the addresses in turn to connectOne() until one connects.
 * The addresses share one deadline, set before the name is resolved, so time spent resolving is
 * taken from the connects.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#undef ERROR

#include <chrono>
#include <mutex>

#include "common/win_handles.h"
#include "common/wide.h"
#include "common/windows_error.h"
#include "dns/windows_network.h"

namespace qo::dns {
namespace {

Outcome startWinsock() {
    static std::once_flag once;
    // WSAStartup returns its error code itself. It is kept, so a failed start is reported to later
    // callers too instead of being tried again.
    static int started = 0;
    std::call_once(once, [] {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (started != 0) return systemError(static_cast<unsigned long>(started));
    return {};
}

Error socketError() { return systemError(static_cast<unsigned long>(WSAGetLastError())); }

Outcome connectOne(const ADDRINFOW& address, std::chrono::steady_clock::time_point deadline) {
    UniqueSocket s(socket(address.ai_family, address.ai_socktype, address.ai_protocol));
    if (!s) return socketError();
    // In non-blocking mode a connect() that can't finish at once returns WSAEWOULDBLOCK, which
    // lets select() limit the wait.
    u_long nonBlocking = 1;
    if (ioctlsocket(s.get(), FIONBIO, &nonBlocking) != 0) return socketError();
    // A UDP connect normally ends here: it sets the peer and sends nothing, so success does not
    // show that a server answered.
    if (connect(s.get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return {};
    if (WSAGetLastError() != WSAEWOULDBLOCK) return socketError();

    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Error("i/o timeout");
    timeval wait{static_cast<long>(left.count() / 1000000), static_cast<long>(left.count() % 1000000)};
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s.get(), &writable);
    // Winsock reports a failed connect in this set, not in the writable one; without it a refusal
    // would look like a timeout.
    FD_SET(s.get(), &failed);
    const int ready = select(0, nullptr, &writable, &failed, &wait);
    if (ready == SOCKET_ERROR) return socketError();
    if (ready == 0) return Error("i/o timeout");
    int code = 0;
    int size = sizeof(code);
    if (getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &size) != 0) return socketError();
    if (code != 0) return systemError(static_cast<unsigned long>(code));
    return {};
}

}  // namespace

Outcome dialWithTimeout(const std::string& network, const std::string& address, Duration timeout) {
    const std::string context = "dial " + network + " " + address;
    QO_TRY_WRAP(startWinsock(), context);
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    // The last colon splits off the port, so "::1:443" gives host "::1".
    const auto colon = address.rfind(':');
    if (colon == std::string::npos) return Error(context + ": missing port in address");
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = network == "udp" ? SOCK_DGRAM : SOCK_STREAM;
    hints.ai_protocol = network == "udp" ? IPPROTO_UDP : IPPROTO_TCP;
    UniqueAddrInfo addresses;
    const int resolved = GetAddrInfoW(toWide(address.substr(0, colon)).c_str(), toWide(address.substr(colon + 1)).c_str(),
                                      &hints, addresses.put());
    if (resolved != 0) return Error::wrap(context, systemError(static_cast<unsigned long>(resolved)));

    // Returned as it stands when the list is empty, else replaced at each failure, so the last
    // address tried is the one reported.
    Error last(context + ": no address");
    for (const ADDRINFOW* a = addresses.get(); a != nullptr; a = a->ai_next) {
        Outcome connected = connectOne(*a, deadline);
        if (connected) return {};
        last = Error::wrap(context, std::move(connected).error());
    }
    return last;
}

}  // namespace qo::dns
