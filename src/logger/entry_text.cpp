#include "logger/entry_text.h"

#include "common/outside_text.h"
#include "common/utf.h"

namespace qo::logger {
namespace {

// Room for cutMark of any count.
constexpr std::size_t kCutMarkRoom = 48;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

std::string entryText(std::string_view msg) {
    // No UTF-8 text has more UTF-16 units than bytes.
    if (msg.size() <= kLongestEntryText) return std::string(msg);
    const std::u16string units = utf8ToUtf16(msg);
    if (units.size() <= kLongestEntryText) return std::string(msg);

    std::size_t kept = kLongestEntryText - kCutMarkRoom;
    if (isHighSurrogate(units[kept - 1])) --kept;
    return utf16ToUtf8(std::u16string_view(units).substr(0, kept)) + cutMark(units.size() - kept);
}

}  // namespace qo::logger
