/*
 * Runs ParseVersion over tables of texts and checks what comes back: the canonical text of
 * accepted versions, the message for refused ones, and equality between parsed pairs. Each table
 * row becomes one test of a parameterised suite, named by its index, so a row inserted in the
 * middle renumbers those after it. A separate test checks that the two ways to fail have different
 * error kinds.
 */
#include "api/version.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "api/errors.h"
#include "support/result_matchers.h"

namespace qo::api {
namespace {

using testing::HasKind;
using testing::HasMessage;

struct AcceptedCase {
    const char* text;
    const char* canonical;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it, failures would show the raw bytes of the case.
void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class AcceptedVersion : public ::testing::TestWithParam<AcceptedCase> {};

// The assertion must stop the test on failure, since the next line dereferences the result.
TEST_P(AcceptedVersion, ParsesToItsCanonicalText) {
    const Result<Version> version = ParseVersion(GetParam().text);
    ASSERT_TRUE(version.ok()) << version.error().message();
    EXPECT_EQ(version->CanonicalText(), GetParam().canonical);
}

// Missing groups are filled with zeros up to three, further groups are kept, and one leading v and
// leading zeros are dropped. A hyphen before a letter or digit only separates: "1.0-1" has the
// pre-release "1". Otherwise it belongs to the pre-release, so "1.0-" becomes "1.0.0--". The limit
// is on the value, not the digits: 0009223372036854775807 fits in a signed 64-bit integer once its
// zeros are gone.
INSTANTIATE_TEST_SUITE_P(
    Forms, AcceptedVersion,
    ::testing::Values(AcceptedCase{"1.2.3", "1.2.3"}, AcceptedCase{"1", "1.0.0"}, AcceptedCase{"1.2", "1.2.0"},
                      AcceptedCase{"0", "0.0.0"}, AcceptedCase{"1.2.3.4.5", "1.2.3.4.5"},
                      AcceptedCase{"v1.2", "1.2.0"}, AcceptedCase{"v01.02", "1.2.0"},
                      AcceptedCase{"007.000.010", "7.0.10"}, AcceptedCase{"1.0.29264", "1.0.29264"},
                      AcceptedCase{"1.0.0-rc1", "1.0.0-rc1"}, AcceptedCase{"1.0.0rc1", "1.0.0-rc1"},
                      AcceptedCase{"1.0-1", "1.0.0-1"}, AcceptedCase{"1.0-1a.b", "1.0.0-1a.b"},
                      AcceptedCase{"1.0-beta.2.x-y~z", "1.0.0-beta.2.x-y~z"}, AcceptedCase{"1.0~pre", "1.0.0-~pre"},
                      AcceptedCase{"1.0--x", "1.0.0--x"}, AcceptedCase{"1.0-", "1.0.0--"},
                      AcceptedCase{"1.0-.x", "1.0.0--.x"}, AcceptedCase{"1.0.0+build", "1.0.0+build"},
                      AcceptedCase{"1.0+build.7-x~y", "1.0.0+build.7-x~y"},
                      AcceptedCase{"v1.0-rc.1+b.2", "1.0.0-rc.1+b.2"},
                      AcceptedCase{"9223372036854775807", "9223372036854775807.0.0"},
                      AcceptedCase{"1.0009223372036854775807", "1.9223372036854775807.0"}),
    [](const auto& tableCase) { return "Case" + std::to_string(tableCase.index); });

// The message is compared whole, so it must repeat the refused text exactly, including spaces at
// either end.
struct RefusedCase {
    const char* text;
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class RefusedVersion : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedVersion, FailsNamingTheText) {
    const Result<Version> version = ParseVersion(GetParam().text);
    EXPECT_THAT(version, HasMessage(std::string(GetParam().message)));
}

// The form is checked before the size: "99999999999999999999x$" is malformed, although its number
// is too large as well. A well-formed text with a group above 9223372036854775807 gets the other
// message. In the last row, control characters come out escaped, so such a text cannot break a log
// line.
INSTANTIATE_TEST_SUITE_P(
    Forms, RefusedVersion,
    ::testing::Values(
        RefusedCase{"", "Malformed version: "}, RefusedCase{"latest", "Malformed version: latest"},
        RefusedCase{"v", "Malformed version: v"}, RefusedCase{"V1.0", "Malformed version: V1.0"},
        RefusedCase{"vv1.0", "Malformed version: vv1.0"}, RefusedCase{" 1.0", "Malformed version:  1.0"},
        RefusedCase{"1.0 ", "Malformed version: 1.0 "}, RefusedCase{"1. 0", "Malformed version: 1. 0"},
        RefusedCase{"1.2.", "Malformed version: 1.2."}, RefusedCase{".1.2", "Malformed version: .1.2"},
        RefusedCase{"1..2", "Malformed version: 1..2"}, RefusedCase{"1.2.beta", "Malformed version: 1.2.beta"},
        RefusedCase{"1.0-rc.", "Malformed version: 1.0-rc."}, RefusedCase{"1.0-rc..1", "Malformed version: 1.0-rc..1"},
        RefusedCase{"1.0-rc_1", "Malformed version: 1.0-rc_1"}, RefusedCase{"1.0+", "Malformed version: 1.0+"},
        RefusedCase{"1.0+a+b", "Malformed version: 1.0+a+b"}, RefusedCase{"1.0+a..b", "Malformed version: 1.0+a..b"},
        RefusedCase{"1.0+.a", "Malformed version: 1.0+.a"}, RefusedCase{"1.0+a.", "Malformed version: 1.0+a."},
        RefusedCase{"1.0+a/b", "Malformed version: 1.0+a/b"}, RefusedCase{"-1.0", "Malformed version: -1.0"},
        RefusedCase{"1,0", "Malformed version: 1,0"}, RefusedCase{"１.0", "Malformed version: １.0"},
        RefusedCase{"99999999999999999999x$", "Malformed version: 99999999999999999999x$"},
        RefusedCase{"9223372036854775808", "Error parsing version: 9223372036854775808"},
        RefusedCase{"1.9223372036854775808-rc", "Error parsing version: 1.9223372036854775808-rc"},
        RefusedCase{"v1.2.99999999999999999999", "Error parsing version: v1.2.99999999999999999999"},
        // The text comes from the server.
        RefusedCase{"1.0\r\n\x1B[2J", "Malformed version: 1.0\\r\\n\\x1B[2J"}),
    [](const auto& tableCase) { return "Case" + std::to_string(tableCase.index); });

// The last check keeps the too-large error from also counting as a malformed one, so callers can
// test for the kinds in either order.
TEST(VersionErrors, KindsTellAMalformedTextFromATooLargeGroup) {
    EXPECT_THAT(ParseVersion("latest"), HasKind<MalformedVersionError>());
    EXPECT_THAT(ParseVersion("9223372036854775808"), HasKind<VersionNumberTooLargeError>());
    EXPECT_THAT(ParseVersion("9223372036854775808"), ::testing::Not(HasKind<MalformedVersionError>()));
}

struct EqualityCase {
    const char* a;
    const char* b;
    bool equal;
};

void PrintTo(const EqualityCase& c, std::ostream* os) { *os << '"' << c.a << "\" and \"" << c.b << '"'; }

class VersionEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(VersionEquality, ComparesBothWays) {
    const Result<Version> a = ParseVersion(GetParam().a);
    const Result<Version> b = ParseVersion(GetParam().b);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(*a == *b, GetParam().equal) << GetParam().a << " against " << GetParam().b;
    EXPECT_EQ(*b == *a, GetParam().equal) << GetParam().b << " against " << GetParam().a;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, VersionEquality,
    ::testing::Values(EqualityCase{"1.0", "1.0.0", true}, EqualityCase{"1.2", "1.2.0", true},
                      EqualityCase{"1", "1.0.0.0", true}, EqualityCase{"v01.02", "1.2.0", true},
                      EqualityCase{"1.0.29264", "v1.0.29264", true}, EqualityCase{"1.0.0+build", "1.0.0", true},
                      EqualityCase{"1.0.0+a", "1.0+b", true}, EqualityCase{"1.0-rc1", "1.0.0rc1", true},
                      EqualityCase{"1.0-rc1+x", "1.0.0-rc1", true}, EqualityCase{"1.0.0-rc1", "1.0.0", false},
                      EqualityCase{"1.0.0-rc1", "1.0.0-rc2", false}, EqualityCase{"1.0.0-RC1", "1.0.0-rc1", false},
                      EqualityCase{"1.0.0-1", "1.0.0", false}, EqualityCase{"1.0.29263", "1.0.29264", false},
                      EqualityCase{"2.0.0", "1.5.0", false}, EqualityCase{"1.0.0.1", "1.0.0", false},
                      EqualityCase{"9223372036854775807", "9223372036854775807.0", true},
                      EqualityCase{"0.0.0", "0", true}),
    [](const auto& tableCase) { return "Case" + std::to_string(tableCase.index); });

}  // namespace
}  // namespace qo::api
