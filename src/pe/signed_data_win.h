// The PKCS#7 ContentInfo of a certificate table entry, decoded by crypt32
// into what the signer check needs.
#pragma once

#include <cstdint>
#include <span>

#include "common/result.h"
#include "pe/signer.h"

namespace qo::pe {

// Refuses content that is not a SignedData, and certificates or subject
// names that crypt32 cannot decode.
Result<SignedDataFacts> decodeSignedData(std::span<const std::uint8_t> der);

}  // namespace qo::pe
