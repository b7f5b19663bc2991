// Letter case, once for the whole program: ASCII for protocol text (host
// names, header names, URL schemes), Unicode for words a person typed.
#pragma once

#include <string>
#include <string_view>

namespace qo {

std::string asciiLowerCase(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The UTF-8 text with every letter in its Unicode lower case, by the
// system's own case tables; ill-formed sequences become U+FFFD.
std::string lowerCase(std::string_view text);

}  // namespace qo
