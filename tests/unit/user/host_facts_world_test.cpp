// Run inside a test network world whose resolv.conf has the search domain
// QO_WORLD_SEARCH_DOMAIN (see CMakeLists.txt): what server discovery gets.
#include <gtest/gtest.h>

#include "support/fake_event_log.h"
#include "user/host_api.h"

namespace qo::user {
namespace {

TEST(HostFactsInANetworkWorld, AMachineOutsideADomainHasTheAdapterSuffix) {
    const testing::CapturedLog log("debug");
    EXPECT_EQ(GetDomain(systemHostApi(), ComputerNameDNSDomain), "");
    EXPECT_EQ(FindIPAdaptersDNSSuffix(systemHostApi()), QO_WORLD_SEARCH_DOMAIN);
    EXPECT_EQ(log.journal.records(), std::vector<std::string>{}) << "no debug message on the way";
}

}  // namespace
}  // namespace qo::user
