/*
 * Lowers text one UTF-16 unit at a time and converts the result back to UTF-8.
 */
#include <locale.h>
#include <wctype.h>

#include "common/text.h"
#include "common/utf.h"

namespace qo {

std::string lowerCase(std::string_view text) {
    // The C locale knows ASCII letters only; C.UTF-8 has the Unicode tables.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const std::u16string units = utf8ToUtf16(text);
    std::u16string lower;
    lower.reserve(units.size());
    for (const char16_t unit : units) {
        // Half of a surrogate pair is no character by itself, so it is kept as is and characters
        // above U+FFFF keep their case. Without the locale, every unit is copied unchanged.
        const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
        if (surrogate || unicode == static_cast<locale_t>(nullptr)) {
            lower += unit;
        } else {
            lower += static_cast<char16_t>(towlower_l(static_cast<wint_t>(unit), unicode));
        }
    }
    return utf16ToUtf8(lower);
}

}  // namespace qo
