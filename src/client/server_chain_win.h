// The certificate chain of the server a WinHTTP request is connected to
// (Windows build only).
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <vector>

#include "client/server_pins.h"
#include "common/result.h"

namespace qo::client {

// The chain built from the server's certificate towards a root of the
// machine's stores, with the certificates the server sent as the only other
// source, whether WinHTTP checked them or not, each by the SHA-256 Windows
// computes of it. Once the request is sent.
Result<std::vector<ChainCertificate>> serverChain(HINTERNET request);

}  // namespace qo::client
