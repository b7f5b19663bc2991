// The HTTPS test world's certificates as seen from a Wine test program.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <gmock/gmock.h>

#include "common/error.h"
#include "common/result.h"

namespace qo::client::testing {

// Makes the prefix trust the world's CA, as an administrator adds a company
// CA to the machine's "Root" store.
Outcome trustWorldCa();

// WinHTTP's refusal of a server's certificate: Windows reports it as
// ERROR_WINHTTP_SECURE_FAILURE, Wine as ERROR_WINHTTP_SECURE_CHANNEL_ERROR.
MATCHER(IsCertificateRefusal, negation ? "is no certificate refusal" : "is a certificate refusal") {
    *result_listener << "whose message is \"" << arg.message() << "\"";
    return holdsSystemError(arg, ERROR_WINHTTP_SECURE_FAILURE) ||
           holdsSystemError(arg, ERROR_WINHTTP_SECURE_CHANNEL_ERROR);
}

}  // namespace qo::client::testing
