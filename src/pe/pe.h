// Signed-file verification: whether an executable carries a valid
// Authenticode signature made by the system's own publisher. The one guard
// between an update package and the installed executables.
#pragma once

#include <string_view>

#include "common/result.h"

namespace qo::pe {

// No error when the file is a PE image with a certificate table, Windows
// trusts its signature, and the signer's certificate names the expected
// publisher (config::ExpectedPublisher) as an Organization of its subject.
// Otherwise a MissingCertError or a PeError (errors.h).
Outcome VerifySignedFile(std::string_view path);

// The check above as an object, for the code whose tests decide what is
// signed.
class SignedFileVerifier {
public:
    virtual ~SignedFileVerifier() = default;

    virtual Outcome VerifySignedFile(std::string_view path) = 0;
};

// The system's own check; never destroyed.
SignedFileVerifier& systemSignedFileVerifier();

}  // namespace qo::pe
