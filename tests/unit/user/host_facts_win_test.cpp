#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "user/host_api.h"

namespace qo::user {
namespace {

// The host name as Winsock reports it, a separate road to the same fact.
std::string winsockHostname() {
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    char name[256] = {};
    EXPECT_EQ(gethostname(name, sizeof name), 0);
    WSACleanup();
    return name;
}

TEST(HostFactsOnThisSystem, HostnameIsThePhysicalDnsHostName) {
    const Result<std::string> hostname = GetHostname(systemHostApi());
    ASSERT_TRUE(hostname.ok()) << hostname.error().message();
    EXPECT_FALSE(hostname->empty());
    EXPECT_EQ(hostname->find('.'), std::string::npos) << "not the fully qualified name";
    EXPECT_EQ(*hostname, winsockHostname().substr(0, winsockHostname().find('.')));
}

TEST(HostFactsOnThisSystem, AMachineOutsideAnyDomainHasAnEmptyDomain) {
    // A Wine machine belongs to no DNS domain: the buffer of one unit holds
    // the empty name at the first attempt.
    EXPECT_EQ(GetDomain(systemHostApi(), ComputerNameDNSDomain), "");
}

}  // namespace
}  // namespace qo::user
