// Finding the signer's certificate in a SignedData and comparing its
// subject's Organization values with the expected publisher, over values
// the PKCS#7 decoder took out of the signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qo::pe {

// A certificate as a SignerInfo names it.
struct IssuerAndSerial {
    std::vector<std::uint8_t> issuer;  // the issuer Name as DER bytes
    // Two's complement, least significant byte first (the order crypt32
    // hands integers out in), possibly with redundant sign bytes.
    std::vector<std::uint8_t> serialNumber;
};

struct CertificateFacts {
    IssuerAndSerial id;
    std::vector<std::string> subjectOrganizations;  // UTF-8, in the subject's order
};

struct SignedDataFacts {
    std::vector<IssuerAndSerial> signers;  // one per SignerInfo
    std::vector<CertificateFacts> certificates;  // in the order of the certificate set
};

// Whether two serial numbers hold the same integer.
bool sameSerialNumber(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// The first certificate with the signer's serial number and issuer bytes.
std::optional<std::size_t> findSignerCertificate(const IssuerAndSerial& signer,
                                                 std::span<const CertificateFacts> certificates);

// Whether the SignedData has exactly one signer, its certificate is in the
// set, and one of that certificate's Organization values is `publisher`,
// byte for byte.
bool signedByPublisher(const SignedDataFacts& signedData, std::string_view publisher);

}  // namespace qo::pe
