#include "dns/srv.h"

#include <gtest/gtest.h>

namespace qo::dns {
namespace {

TEST(SrvNames, TrailingDotIsAddedOrRemovedOnce) {
    struct Case {
        std::string name, absolute, withoutDot;
    };
    for (const Case& c : {
             Case{"a.example.test", "a.example.test.", "a.example.test"},
             Case{"a.example.test.", "a.example.test.", "a.example.test"},
             Case{"a..", "a..", "a."},
             Case{"", ".", ""},
         }) {
        EXPECT_EQ(absDomainName(c.name), c.absolute) << c.name;
        EXPECT_EQ(removeStringLastDot(c.name), c.withoutDot) << c.name;
    }
}

TEST(SrvNames, QueryNameJoinsLabelsAndDomain) {
    EXPECT_EQ(srvQueryName("quorvane", "tcp", "example.test"), "_quorvane._tcp.example.test");
    EXPECT_EQ(srvQueryName("", "tcp", "example.test"), "_._tcp.example.test");
    EXPECT_EQ(srvQueryName("quorvane", "tcp", ""), "_quorvane._tcp.");
    EXPECT_EQ(srvQueryName("", "", "example.test"), "example.test");
}

}  // namespace
}  // namespace qo::dns
