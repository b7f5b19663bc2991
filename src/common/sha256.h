// SHA-256 (FIPS 180-4), for comparing certificates with the hashes an
// operator pinned.
#pragma once

#include <array>
#include <string_view>

namespace qo {

using Sha256Digest = std::array<unsigned char, 32>;

Sha256Digest sha256(std::string_view data);

}  // namespace qo
