// UTF-8 <-> UTF-16 for the W functions of Win32 (wchar_t is UTF-16 there).
#pragma once

#include <string>
#include <string_view>

#include "common/utf.h"

namespace qo {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide text is only used where wchar_t is UTF-16");

inline std::wstring toWide(std::string_view text) {
    const std::u16string units = utf8ToUtf16(text);
    return std::wstring(units.begin(), units.end());
}

inline std::string fromWide(std::wstring_view text) {
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace qo
