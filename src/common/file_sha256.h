// The SHA-256 of a file's bytes, as Windows computes it (Windows build only).
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace qo {

// 64 lowercase hexadecimal digits.
Result<std::string> fileSha256Hex(std::string_view path);

}  // namespace qo
