// The check of a server's chain against the pinned hashes, over chains made
// of made-up digests: what counts is the digests and the signatures.
#include "client/server_pins.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "client/errors.h"
#include "support/result_matchers.h"

namespace qo::client {
namespace {

using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::IsOk;

Sha256Digest filledWith(unsigned char byte) {
    Sha256Digest digest{};
    digest.fill(byte);
    return digest;
}

// Each digest repeats a byte of its own, so any two of them differ in every position. kOther
// appears only among the pins, never in a chain, which makes it the pin that matches nothing.
const Sha256Digest kLeaf = filledWith(0x11);
const Sha256Digest kIntermediate = filledWith(0x22);
const Sha256Digest kRoot = filledWith(0x33);
const Sha256Digest kOther = filledWith(0x44);

// kRoot but for its last byte.
Sha256Digest nearlyRoot() {
    Sha256Digest digest = kRoot;
    // 0x33 becomes 0x32 and the other bytes stay, so a comparison that stopped short of the last
    // byte would take this for kRoot.
    digest.back() ^= 0x01;
    return digest;
}

struct ChainCase {
    const char* name;
    std::vector<Sha256Digest> pins;
    // Leaf first. The flag of an entry says whether the next entry signed it, so the last one
    // carries false.
    std::vector<ChainCertificate> chain;
    bool passes;
};

// Names the case rather than its bytes, which hold addresses.
void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.name; }

class ServerChainTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ServerChainTest, PassesOnlyThroughSignedLinksToAPinnedCertificate) {
    const ChainCase& c = GetParam();

    const Outcome checked = checkServerChain(c.pins, c.chain);

    if (c.passes) {
        EXPECT_THAT(checked, IsOk());
    } else {
        // The message alone would not show that callers can tell this refusal by its type, so both
        // are checked.
        EXPECT_THAT(checked, HasMessage("Server certificate does not match server_ca_sha256"));
        EXPECT_THAT(checked, HasKind<ServerCertificateMismatchError>());
    }
}

// A pin counts only if every link below it is signed. In PinnedRootAboveAnUnsignedLink the leaf
// leads to the intermediate, whose false ends the walk before kRoot, though its digest matches;
// with true there, PinnedRootAboveAnIntermediate passes. An empty pin list turns the check off,
// even for an empty chain, while a pin with no chain is refused.
INSTANTIATE_TEST_SUITE_P(
    Chains, ServerChainTest,
    ::testing::Values(
        ChainCase{"NoPinsPassAnyChain", {}, {{kLeaf, false}}, true},
        ChainCase{"NoPinsPassNoChain", {}, {}, true},
        ChainCase{"PinnedCa", {kRoot}, {{kLeaf, true}, {kRoot, false}}, true},
        ChainCase{"PinnedServerCertificate", {kLeaf}, {{kLeaf, false}}, true},
        ChainCase{"PinnedRootAboveAnIntermediate", {kRoot}, {{kLeaf, true}, {kIntermediate, true}, {kRoot, false}},
                  true},
        ChainCase{"PinnedIntermediate", {kIntermediate}, {{kLeaf, true}, {kIntermediate, false}, {kRoot, false}},
                  true},
        ChainCase{"SecondPinOfACaChange", {kOther, kRoot}, {{kLeaf, true}, {kRoot, false}}, true},
        ChainCase{"OtherCa", {kOther}, {{kLeaf, true}, {kRoot, false}}, false},
        ChainCase{"PinnedCaSentBesideALeafItDidNotSign", {kRoot}, {{kLeaf, false}, {kRoot, false}}, false},
        ChainCase{"PinnedRootAboveAnUnsignedLink", {kRoot},
                  {{kLeaf, true}, {kIntermediate, false}, {kRoot, false}}, false},
        ChainCase{"NoChain", {kRoot}, {}, false},
        ChainCase{"PinDifferingInTheLastByte", {nearlyRoot()}, {{kLeaf, true}, {kRoot, false}}, false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qo::client
