// Version texts as the management server writes them (configuration and
// agent versions): parsed once, compared for equality, written back in one
// canonical form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/result.h"

namespace qo::api {

class Version {
public:
    // Digit groups compared as numbers, a missing trailing group counting as
    // 0; the pre-release parts must be the same; build metadata is ignored.
    friend bool operator==(const Version& a, const Version& b);

    // The digit groups without leading zeros, at least three of them, then
    // "-" and the pre-release part, then "+" and the metadata: "01.2" gives
    // "1.2.0", "v1.0-rc1+b7" gives "1.0.0-rc1+b7".
    std::string CanonicalText() const;

private:
    friend Result<Version> ParseVersion(std::string_view text);

    std::vector<std::int64_t> groups_;
    std::string preRelease_;
    std::string metadata_;
};

// Accepts an optional "v", one or more "."-separated digit groups, an
// optional pre-release part ("-" then a digit, or an optional "-" then a
// letter, "-" or "~"; then letters, digits, "-", "~" and more
// "."-separated groups of them) and optional "+" build metadata
// ("."-separated groups of letters, digits, "-" and "~"). Nothing may
// precede or follow.
Result<Version> ParseVersion(std::string_view text);

}  // namespace qo::api
