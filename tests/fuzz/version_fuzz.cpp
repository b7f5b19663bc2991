// The version texts of the server: the parser, the canonical text and the
// equality that decides whether a configuration or the agent is current.
// The input is two texts separated by the first newline.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "api/version.h"

using qo::api::ParseVersion;

namespace {

void checkOne(std::string_view text) {
    const auto version = ParseVersion(text);
    if (!version) return;
    qo::fuzz::check(*version == *version, "a version equals itself");
    const std::string canonical = version->CanonicalText();
    const auto reparsed = ParseVersion(canonical);
    qo::fuzz::check(reparsed.ok(), "the canonical text parses");
    qo::fuzz::check(*reparsed == *version, "the canonical text names the same version");
    qo::fuzz::check(reparsed->CanonicalText() == canonical, "the canonical text is its own canonical text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view first = input.substr(0, newline);
    const std::string_view second = newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);
    checkOne(first);
    checkOne(second);

    const auto a = ParseVersion(first);
    const auto b = ParseVersion(second);
    if (a && b) {
        qo::fuzz::check((*a == *b) == (*b == *a), "equality is symmetric");
        if (*a == *b) {
            qo::fuzz::check(*ParseVersion(a->CanonicalText()) == *b, "equal versions stay equal through the canonical text");
        }
    }
    return 0;
}
