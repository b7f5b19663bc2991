/*
 * Links the signer to its certificate by serial number and issuer, then searches that
 * certificate's Organization values for the publisher. It works on decoded values alone and does
 * not judge whether the signature is valid.
 */
#include "pe/signer.h"

#include <algorithm>

namespace qo::pe {
namespace {

// The byte at `index` of the integer extended with its sign as far as needed.
std::uint8_t byteAt(std::span<const std::uint8_t> integer, std::size_t index) {
    if (index < integer.size()) return integer[index];
    // The last byte is the most significant, so its top bit is the sign. An empty integer counts
    // as 0.
    const bool negative = !integer.empty() && (integer.back() & 0x80) != 0;
    return negative ? 0xFF : 0x00;
}

}  // namespace

bool sameSerialNumber(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const std::size_t length = std::max(a.size(), b.size());
    // {0x05} equals {0x05, 0x00}, but {0x80} is -128 and differs from {0x80, 0x00}, which is 128.
    for (std::size_t i = 0; i < length; ++i) {
        if (byteAt(a, i) != byteAt(b, i)) return false;
    }
    return true;
}

std::optional<std::size_t> findSignerCertificate(const IssuerAndSerial& signer,
                                                 std::span<const CertificateFacts> certificates) {
    for (std::size_t i = 0; i < certificates.size(); ++i) {
        const IssuerAndSerial& id = certificates[i].id;
        // Both must match, since a serial number is unique only within its issuer.
        if (sameSerialNumber(id.serialNumber, signer.serialNumber) && id.issuer == signer.issuer) return i;
    }
    return std::nullopt;
}

bool signedByPublisher(const SignedDataFacts& signedData, std::string_view publisher) {
    // Also guards front() below, which needs at least one signer.
    if (signedData.signers.size() != 1) return false;
    const std::optional<std::size_t> index = findSignerCertificate(signedData.signers.front(), signedData.certificates);
    if (!index) return false;
    const std::vector<std::string>& organizations = signedData.certificates[*index].subjectOrganizations;
    return std::find(organizations.begin(), organizations.end(), publisher) != organizations.end();
}

}  // namespace qo::pe
