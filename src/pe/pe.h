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

}  // namespace qo::pe
