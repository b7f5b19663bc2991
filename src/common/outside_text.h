// Text from outside the machine's own configuration (server strings, names
// from DNS, file names from a package) as it goes into a message: it can
// neither start a line of its own nor steer a terminal, and a long one is
// shown in part.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qo {

// Control characters as escapes: "\n", "\r", "\t", "\x1B" for the C0 ones
// and DEL, "\u0085" for the C1 ones and the Unicode line and paragraph
// separators. Backslashes stay as they are, so Windows paths read as paths;
// ill-formed UTF-8 is left for the event log to replace.
std::string escapeControls(std::string_view text);

// Whether escapeControls would change the text.
bool holdsControlCharacters(std::string_view text);

// How much of an outside text a message quotes at most.
inline constexpr std::size_t kQuotedCharacters = 200;

// The number of characters (code points) of UTF-8 text.
std::size_t characterCount(std::string_view text);

// The first `maxCharacters` characters (code points) escaped, followed by
// cutMark of the rest when there is more.
std::string excerpt(std::string_view text, std::size_t maxCharacters);

// "... (N characters cut)": the end of a text shown in part.
std::string cutMark(std::size_t cutCharacters);

}  // namespace qo
