/*
 * Checks which of two sources gives the machine's domain, using lambdas that answer from the case
 * and note each call. The adapter suffix is asked for only when the computer's domain comes back
 * empty; if both are empty, so is the result.
 */
#include "dns/machine_domain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qo::dns {
namespace {

TEST(MachineDomain, TheComputersDomainComesFirstAndTheAdapterSuffixOnlyWithoutIt) {
    struct Case {
        const char* name;
        std::string computerDomain;
        std::string adapterSuffix;
        std::string domain;
        std::vector<std::string> asked;
    };
    const std::vector<Case> cases = {
        {"both known", "corp.example", "branch.example", "corp.example", {"computer name 2"}},
        {"outside a domain", "", "branch.example", "branch.example", {"computer name 2", "adapter suffix"}},
        {"neither known", "", "", "", {"computer name 2", "adapter suffix"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        const std::string domain = machineDomain(
            [&](std::uint32_t nameFormat) {
                // Notes the number of the name format, so a request for a different format fails
                // the test.
                asked.push_back("computer name " + std::to_string(nameFormat));
                return c.computerDomain;
            },
            [&] {
                asked.push_back("adapter suffix");
                return c.adapterSuffix;
            });
        EXPECT_EQ(domain, c.domain) << c.name;
        // Catches a needless question to the adapter even when the domain is right.
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

}  // namespace
}  // namespace qo::dns
