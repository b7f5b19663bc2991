// Random bytes from the system's preferred generator (Windows build only).
#pragma once

#include <span>

#include "common/result.h"

namespace qo {

// BCryptGenRandom, bound from bcrypt.dll on first use rather than imported:
// under Wine, a program that imports bcrypt loads its TLS libraries at start,
// and the agent needs random bytes only when it makes its identity.
Outcome fillRandomBytes(std::span<unsigned char> bytes);

}  // namespace qo
