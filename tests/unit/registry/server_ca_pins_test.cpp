#include "registry/server_ca_pins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/result_matchers.h"

namespace qo::registry {
namespace {

using qo::testing::HasMessage;

// Two hashes whose bytes tell their order and ends apart.
const std::string kFirst = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string kSecond = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

Sha256Digest digestOf(const std::string& hex) {
    Sha256Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    }
    return digest;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

struct PinsCase {
    const char* name;
    std::string text;
    std::vector<std::string> pins;  // as hex, when accepted
};

class ServerCaPinsAccepted : public ::testing::TestWithParam<PinsCase> {};

TEST_P(ServerCaPinsAccepted, GivesTheHashesInOrder) {
    const auto parsed = parseServerCaPins(GetParam().text);

    ASSERT_TRUE(parsed) << parsed.error().message();
    std::vector<Sha256Digest> expected;
    for (const std::string& hex : GetParam().pins) expected.push_back(digestOf(hex));
    EXPECT_EQ(*parsed, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ServerCaPinsAccepted,
    ::testing::Values(PinsCase{"Empty", "", {}}, PinsCase{"Blank", " \t ", {}},
                      PinsCase{"One", kFirst, {kFirst}}, PinsCase{"CapitalDigits", upper(kSecond), {kSecond}},
                      PinsCase{"TwoForACaChange", kFirst + "," + kSecond, {kFirst, kSecond}},
                      PinsCase{"SpacesAroundEach", " " + kSecond + " ,\t" + kFirst + "\t", {kSecond, kFirst}}),
    [](const auto& row) { return std::string(row.param.name); });

struct RefusedCase {
    const char* name;
    std::string text;
    std::string message;
};

class ServerCaPinsRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ServerCaPinsRefused, NamesTheEntry) {
    EXPECT_THAT(parseServerCaPins(GetParam().text), HasMessage(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ServerCaPinsRefused,
    ::testing::Values(
        RefusedCase{"TrailingComma", kFirst + ",", "entry 2 is empty"},
        RefusedCase{"LeadingComma", " ," + kFirst, "entry 1 is empty"},
        RefusedCase{"TwoCommas", kFirst + ", ," + kSecond, "entry 2 is empty"},
        RefusedCase{"Comma", ",", "entry 1 is empty"},
        RefusedCase{"OneDigitShort", kFirst.substr(1),
                    "entry 1 (\"" + kFirst.substr(1) + "\") is not 64 hexadecimal digits"},
        RefusedCase{"OneDigitMore", kSecond + "0",
                    "entry 1 (\"" + kSecond + "0\") is not 64 hexadecimal digits"},
        RefusedCase{"NoHexDigit", kFirst + "," + kSecond.substr(0, 63) + "g",
                    "entry 2 (\"" + kSecond.substr(0, 63) + "g\") is not 64 hexadecimal digits"},
        RefusedCase{"SpaceInside", kFirst.substr(0, 32) + " " + kFirst.substr(32),
                    "entry 1 (\"" + kFirst.substr(0, 32) + " " + kFirst.substr(32) +
                        "\") is not 64 hexadecimal digits"},
        RefusedCase{"SeparatedByColons", "00:11:22", "entry 1 (\"00:11:22\") is not 64 hexadecimal digits"},
        RefusedCase{"SeparatedBySemicolons", kFirst + ";" + kSecond,
                    "entry 1 (\"" + kFirst + ";" + kSecond + "\") is not 64 hexadecimal digits"},
        RefusedCase{"LineBreakInside", kFirst + "\n" + kSecond,
                    "entry 1 (\"" + kFirst + "\\n" + kSecond + "\") is not 64 hexadecimal digits"},
        RefusedCase{"Long", std::string(300, 'x'),
                    "entry 1 (\"" + std::string(200, 'x') + "... (100 characters cut)\") is not 64 hexadecimal digits"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qo::registry
