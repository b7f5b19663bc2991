/*
 * Checks how the signer of a signature is found and matched with a publisher, on plain facts with
 * no file or Windows call involved. The tests build on each other: serial numbers are compared as
 * integers, findSignerCertificate uses serial and issuer to pick a certificate by index, and
 * signedByPublisher looks for the publisher among that certificate's organizations. A missing or
 * ambiguous signer must give a refusal.
 */
#include "pe/signer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qo::pe {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Both numbers are in two's complement, so the last byte carries the sign.
struct Serials {
    std::string name;
    Bytes a;  // least significant byte first
    Bytes b;
    bool same;
};

void PrintTo(const Serials& testCase, std::ostream* out) { *out << testCase.name; }

class SerialNumber : public ::testing::TestWithParam<Serials> {};

TEST_P(SerialNumber, ComparesAsIntegers) {
    EXPECT_EQ(sameSerialNumber(GetParam().a, GetParam().b), GetParam().same);
    // The same pair the other way round, since the answer must not depend on which number is
    // longer or comes first.
    EXPECT_EQ(sameSerialNumber(GetParam().b, GetParam().a), GetParam().same);
}

// Extra high bytes count as nothing only when they repeat the sign. {0x85, 0x00} is 133 and
// further zeros leave it so, but {0x85} alone is -123, equal to {0x85, 0xFF}. Zeros at the low end
// do change the value: {0x00, 0x01, 0x02} is 131328 and {0x01, 0x02} is 513. The 17-byte numbers
// differ in their ninth byte, which a comparison of the low 64 bits would miss.
INSTANTIATE_TEST_SUITE_P(
    Signer, SerialNumber,
    ::testing::Values(Serials{"Equal", {0x01, 0x02}, {0x01, 0x02}, true},
                      Serials{"LeadingZeroOfThePositiveSignIgnored", {0x85, 0x00}, {0x85, 0x00, 0x00, 0x00}, true},
                      Serials{"RedundantLeadingZeroIgnored", {0x01, 0x02}, {0x01, 0x02, 0x00}, true},
                      Serials{"LowZeroByteCounts", {0x00, 0x01, 0x02}, {0x01, 0x02}, false},
                      Serials{"ByteOrderCounts", {0x02, 0x01}, {0x01, 0x02}, false},
                      Serials{"SignByteCounts", {0x85}, {0x85, 0x00}, false},
                      Serials{"NegativeWithRedundantSignBytes", {0x85, 0xFF}, {0x85}, true},
                      Serials{"MinusOne", {0xFF}, {0xFF, 0xFF, 0xFF}, true},
                      Serials{"EmptyIsZero", {}, {0x00}, true},
                      Serials{"EmptyIsNotOne", {}, {0x01}, false},
                      Serials{"LongDifferingInTheMiddle", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
                              {1, 2, 3, 4, 5, 6, 7, 8, 0, 10, 11, 12, 13, 14, 15, 16, 17}, false}),
    [](const auto& testCase) { return testCase.param.name; });

const Bytes kIssuer = {0x30, 0x0D, 0x31, 0x0B};
const Bytes kOtherIssuer = {0x30, 0x0D, 0x31, 0x0C};

// Takes its arguments by value and moves them on, so the shared issuer constants stay intact.
// Without organizations the certificate names none.
CertificateFacts certificate(Bytes issuer, Bytes serial, std::vector<std::string> organizations = {}) {
    return {{std::move(issuer), std::move(serial)}, std::move(organizations)};
}

TEST(Signer, FirstCertificateWithTheSerialAndIssuerIsTheSigners) {
    const std::vector<CertificateFacts> set = {certificate(kIssuer, {0x07}), certificate(kOtherIssuer, {0x05}),
                                               certificate(kIssuer, {0x05, 0x00}), certificate(kIssuer, {0x05})};
    // Index 0 has another serial and index 1 another issuer. Index 2 matches because {0x05, 0x00}
    // is also 5, and it wins over the equally good index 3.
    EXPECT_EQ(findSignerCertificate({kIssuer, {0x05}}, set), 2u);
}

// One issuer is a byte shorter than the wanted one and the other has a zero byte added. Unlike in
// a serial, that trailing zero makes a difference.
TEST(Signer, IssuerIsComparedAsBytes) {
    const std::vector<CertificateFacts> set = {certificate({0x30, 0x0D, 0x31}, {0x05}),
                                               certificate({0x30, 0x0D, 0x31, 0x0B, 0x00}, {0x05})};
    EXPECT_EQ(findSignerCertificate({kIssuer, {0x05}}, set), std::nullopt);
}

TEST(Signer, NoCertificateWithTheSerial) {
    // {0x00, 0x05} is 1280, not 5: the zero is the low byte here.
    const std::vector<CertificateFacts> set = {certificate(kIssuer, {0x06}), certificate(kIssuer, {0x00, 0x05})};
    EXPECT_EQ(findSignerCertificate({kIssuer, {0x05}}, set), std::nullopt);
}

constexpr std::string_view kPublisher = "Zentaqo";

struct Decision {
    std::string name;
    SignedDataFacts signedData;
    bool signedByPublisher;
};

void PrintTo(const Decision& testCase, std::ostream* out) { *out << testCase.name; }

// Copies kIssuer during start-up, so it has to be defined below it; constants in one source file
// are initialized in order of definition.
const IssuerAndSerial kSigner = {kIssuer, {0x2A}};

class Publisher : public ::testing::TestWithParam<Decision> {};

TEST_P(Publisher, IsOneOfTheSignersOrganizations) {
    EXPECT_EQ(signedByPublisher(GetParam().signedData, kPublisher), GetParam().signedByPublisher);
}

// A name must match in full, so a shorter, a longer and a differently cased one all fail. The NUL
// case gives its length, 8, to keep the final NUL in the string; a comparison that stops at a NUL
// would accept it. The publisher on a certificate that is not the signer's does not count. Two
// signers are refused even when they are the same one twice and its certificate does name the
// publisher.
INSTANTIATE_TEST_SUITE_P(
    Signer, Publisher,
    ::testing::Values(
        Decision{"OneOrganization", {{kSigner}, {certificate(kIssuer, {0x2A}, {"Zentaqo"})}}, true},
        Decision{"AmongSeveralOrganizations",
                 {{kSigner}, {certificate(kIssuer, {0x2A}, {"Other", "Zentaqo", "Third"})}}, true},
        Decision{"SignerAfterOtherCertificates",
                 {{kSigner}, {certificate(kIssuer, {0x01}, {"Other"}), certificate(kIssuer, {0x2A, 0x00}, {"Zentaqo"})}},
                 true},
        Decision{"AnotherOrganization", {{kSigner}, {certificate(kIssuer, {0x2A}, {"Other"})}}, false},
        Decision{"NoOrganization", {{kSigner}, {certificate(kIssuer, {0x2A})}}, false},
        Decision{"LetterCase", {{kSigner}, {certificate(kIssuer, {0x2A}, {"zentaqo", "ZENTAQO"})}}, false},
        Decision{"TrailingSpace", {{kSigner}, {certificate(kIssuer, {0x2A}, {"Zentaqo "})}}, false},
        Decision{"Prefix", {{kSigner}, {certificate(kIssuer, {0x2A}, {"Zentaq", "Zentaqo Ltd"})}}, false},
        Decision{"TrailingNul", {{kSigner}, {certificate(kIssuer, {0x2A}, {std::string("Zentaqo\0", 8)})}}, false},
        Decision{"PublisherOnlyOnAnotherCertificate",
                 {{kSigner}, {certificate(kIssuer, {0x01}, {"Zentaqo"}), certificate(kIssuer, {0x2A}, {"Other"})}},
                 false},
        Decision{"SignerCertificateMissing", {{kSigner}, {certificate(kIssuer, {0x2B}, {"Zentaqo"})}}, false},
        Decision{"NoSigner", {{}, {certificate(kIssuer, {0x2A}, {"Zentaqo"})}}, false},
        Decision{"TwoSigners", {{kSigner, kSigner}, {certificate(kIssuer, {0x2A}, {"Zentaqo"})}}, false}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace qo::pe
