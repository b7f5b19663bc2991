#include <windows.h>

#include "common/text.h"
#include "common/wide.h"

namespace qo {

std::string lowerCase(std::string_view text) {
    const std::wstring wide = toWide(text);
    if (wide.empty()) return {};
    // Lower-case mapping gives one unit for each unit, so the text keeps its length.
    std::wstring lower(wide.size(), L'\0');
    const int mapped = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), static_cast<int>(wide.size()),
                                     lower.data(), static_cast<int>(lower.size()), nullptr, nullptr, 0);
    if (mapped <= 0) return asciiLowerCase(text);
    lower.resize(static_cast<size_t>(mapped));
    return fromWide(lower);
}

}  // namespace qo
