/*
 * Checks the text helpers that build DNS query names and host-and-port strings, and the rule for
 * what counts as a host name. Literal inputs go through the helpers and the whole result is
 * compared, so no resolver or network takes part.
 */
#include "dns/host_name.h"
#include "dns/srv.h"

#include <gtest/gtest.h>

namespace qo::dns {
namespace {

TEST(SrvNames, TrailingDotIsAddedOrRemovedOnce) {
    struct Case {
        std::string name, absolute, withoutDot;
    };
    // One dot at most is touched: "a.." already ends in a dot and stays as it is when made
    // absolute, and loses a single dot to become "a.". The empty name becomes "." as an absolute
    // name.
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
    // With both labels empty the domain comes back bare, while a single empty label still keeps
    // its underscore.
    EXPECT_EQ(srvQueryName("", "", "example.test"), "example.test");
}

TEST(HostName, IsLettersDigitsHyphensAndDotsInShortLabels) {
    const std::string label63(63, 'a');
    // 4 labels, 253 characters.
    const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    struct Case {
        std::string name;
        bool accepted;
    };
    // A final dot does not count towards the 253 characters: longest + "." and longest + "b" are
    // both 254 long, yet only the first passes. The explicit length of 10 in the last case keeps
    // the zero byte inside the string.
    const Case cases[] = {
        {"mgmt.example.test", true},
        {"mgmt.example.test.", true},
        {"Mgmt-2.Example.TEST", true},
        {"localhost", true},
        {"192.0.2.1", true},
        {label63 + ".test", true},
        {longest, true},
        {longest + ".", true},
        {std::string(64, 'a') + ".test", false},
        {longest + "b", false},
        {"", false},
        {".", false},
        {"mgmt.example.test..", false},
        {".mgmt.example.test", false},
        {"mgmt..example.test", false},
        {"mgmt.example.test:443", false},
        {"::1", true},
        {"fd00::5", true},
        {"::ffff:192.0.2.1", true},
        {"[::1]", false},
        {"fd00:::5", false},
        {"fd00::5:443:x", false},
        {"mgmt\".test", false},
        {"mgmt.test\n", false},
        {"mgmt test", false},
        {"mgmt_1.test", false},
        {"m\xC3\xBC.test", false},
        {std::string("mgmt\0.test", 10), false},
    };
    for (const Case& c : cases) EXPECT_EQ(isHostName(c.name), c.accepted) << c.name;
}

TEST(HostName, WithItsPortIsWrittenAsUrlsAndTheBeatsReadIt) {
    EXPECT_EQ(hostAndPort("mgmt.example.test", 443), "mgmt.example.test:443");
    EXPECT_EQ(hostAndPort("192.0.2.1", 5044), "192.0.2.1:5044");
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    EXPECT_EQ(hostAndPort("fd00::5", 5044), "[fd00::5]:5044");
}

}  // namespace
}  // namespace qo::dns
