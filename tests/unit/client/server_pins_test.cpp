// The check of a server's chain against the pinned hashes, over chains made
// of plain byte strings: what counts is their hashes and their signatures.
#include "client/server_pins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/errors.h"
#include "support/result_matchers.h"

namespace qo::client {
namespace {

using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::IsOk;

const std::string kLeaf = "leaf certificate";
const std::string kIntermediate = "intermediate CA";
const std::string kRoot = "root CA";
const std::string kOther = "another CA";

struct ChainCase {
    const char* name;
    std::vector<std::string> pinned;
    std::vector<ChainCertificate> chain;
    bool passes;
};

class ServerChainTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ServerChainTest, PassesOnlyThroughSignedLinksToAPinnedCertificate) {
    const ChainCase& c = GetParam();
    std::vector<Sha256Digest> pins;
    for (const std::string& der : c.pinned) pins.push_back(sha256(der));

    const Outcome checked = checkServerChain(pins, c.chain);

    if (c.passes) {
        EXPECT_THAT(checked, IsOk());
    } else {
        EXPECT_THAT(checked, HasMessage("Server certificate does not match server_ca_sha256"));
        EXPECT_THAT(checked, HasKind<ServerCertificateMismatchError>());
    }
}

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
        ChainCase{"HashOfAPrefix", {kRoot.substr(0, 4)}, {{kLeaf, true}, {kRoot, false}}, false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qo::client
