/*
 * Walks the chain upward from the server's certificate until a pinned hash is found or a signature
 * link is missing.
 */
#include "client/server_pins.h"

#include <algorithm>
#include <string>

#include "client/errors.h"
#include "registry/settings_store.h"

namespace qo::client {

Outcome checkServerChain(const std::vector<Sha256Digest>& pins, const std::vector<ChainCertificate>& chain) {
    if (pins.empty()) return {};
    for (const ChainCertificate& certificate : chain) {
        if (std::ranges::find(pins, certificate.sha256) != pins.end()) return {};
        // Tested after the hash, so a pinned last certificate, whose flag is false, still passes.
        if (!certificate.signedByNext) break;
    }
    return Error::of(ServerCertificateMismatchError(),
                     std::string("Server certificate does not match ") + registry::kServerCaSha256ValueName);
}

}  // namespace qo::client
