// The text of one message as its event log entry and its standard-error line
// carry it: bounded, so that no message is too long for the event log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qo::logger {

// In UTF-16 units, as Windows counts an insertion string: it refuses one
// over 31,839, and an entry over its size limit, and a refused Error entry
// ends the process. The rest of the 31,839 leaves room for the entry's
// other parts.
inline constexpr std::size_t kLongestEntryText = 31000;

// The message unchanged when it fits; otherwise its beginning, cut between
// two characters, and "... (N characters cut)", together at most
// kLongestEntryText long.
std::string entryText(std::string_view msg);

}  // namespace qo::logger
