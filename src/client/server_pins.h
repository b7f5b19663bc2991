// The check of the management server's certificate chain against the CA
// hashes the operator pinned (the setting "server_ca_sha256").
#pragma once

#include <vector>

#include "common/result.h"
#include "common/sha256_digest.h"

namespace qo::client {

// One certificate of the chain built from the server's own certificate
// towards a root.
struct ChainCertificate {
    // Of its DER encoding.
    Sha256Digest sha256{};
    // Its signature verified with the key of the next certificate.
    bool signedByNext = false;
};

// Passes when some certificate of `chain` has one of the pinned hashes and
// every certificate before it is signed by the next one, so that a server
// cannot pass by merely sending the pinned CA's certificate beside its own.
// Without pins, every chain passes. Fails with ServerCertificateMismatchError.
Outcome checkServerChain(const std::vector<Sha256Digest>& pins, const std::vector<ChainCertificate>& chain);

}  // namespace qo::client
