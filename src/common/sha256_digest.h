// A SHA-256 digest, as Windows computes it for a certificate and as an
// operator pins it.
#pragma once

#include <array>

namespace qo {

using Sha256Digest = std::array<unsigned char, 32>;

}  // namespace qo
