// The text of the setting that pins the management server's CA: SHA-256
// hashes of DER certificates, one of which the server's chain must hold.
#pragma once

#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sha256_digest.h"

namespace qo::registry {

// Hashes of 64 hexadecimal digits (either case), separated by commas, with
// spaces or tabs allowed around each. A text of nothing but those spaces
// pins nothing. An empty entry, or one that is no such hash, is an error that
// names it.
Result<std::vector<Sha256Digest>> parseServerCaPins(std::string_view text);

}  // namespace qo::registry
