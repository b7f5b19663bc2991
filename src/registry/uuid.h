// Random (version 4) UUIDs in their canonical lower-case text form.
#pragma once

#include <array>
#include <string>

namespace qo::registry {

// The version and variant bits of `random` are overwritten; 122 bits stay.
std::string formatUuidV4(std::array<unsigned char, 16> random);

}  // namespace qo::registry
