// UTF-8 inside the program, UTF-16 at the Win32 boundary. Ill-formed input
// becomes U+FFFD instead of failing: names from the system are shown, not
// rejected.
#pragma once

#include <string>
#include <string_view>

namespace qo {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace qo
