#include "client/server_pins.h"

#include <algorithm>

#include "client/errors.h"
#include "registry/settings_store.h"

namespace qo::client {

Outcome checkServerChain(const std::vector<Sha256Digest>& pins, const std::vector<ChainCertificate>& chain) {
    if (pins.empty()) return {};
    for (const ChainCertificate& certificate : chain) {
        if (std::ranges::find(pins, sha256(certificate.der)) != pins.end()) return {};
        if (!certificate.signedByNext) break;
    }
    return Error::of(ServerCertificateMismatchError(),
                     std::string("Server certificate does not match ") + registry::kServerCaSha256ValueName);
}

}  // namespace qo::client
