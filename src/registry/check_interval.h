// The check interval's stored text and its display.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qo::registry {

// Whole seconds as an optionally signed decimal integer within 64 bits,
// nothing else (no spaces, no units).
Result<std::chrono::seconds> parseCheckInterval(std::string_view text);

// Hours, minutes and seconds as in "1h0m5s", "2m0s", "45s", "0s", "-1m30s".
std::string formatDuration(std::chrono::seconds duration);

}  // namespace qo::registry
