/*
 * Turns an archive entry's name into its path under the destination, or refuses it. The name is
 * first checked alone, by character and then by component, for forms Windows would not keep as
 * written. The joined path must then begin with the cleaned destination. Both refusals give the
 * same error.
 */
#include "ziputils/entry_path.h"

#include <array>

#include "common/text.h"
#include "config/path_text.h"

namespace qo::ziputils {
namespace {

constexpr std::string_view kInvalidFilePath = "Could extract update zip: invalid file path";

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The cast matters where char is signed: bytes of non-ASCII UTF-8 text would be negative and pass
// for control characters. The colon rules out drive letters and stream names.
bool isRefusedCharacter(char c) {
    static constexpr std::string_view kRefused = "<>:\"|?*";
    return static_cast<unsigned char>(c) < 0x20 || kRefused.find(c) != std::string_view::npos;
}

// Names that open a device in any directory, with any extension.
bool isDeviceName(std::string_view component) {
    // Only the part before the first dot counts, less trailing spaces: "NUL .txt" becomes "NUL"
    // and is refused.
    std::string_view stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    static const std::array<std::string_view, 6> kDevices{"con", "prn", "aux", "nul", "conin$", "conout$"};
    static const std::array<std::string_view, 13> kPortSuffixes{
        "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    const std::string lower = asciiLowerCase(stem);
    for (const std::string_view device : kDevices) {
        if (lower == device) return true;
    }
    if (lower.size() < 4 || (lower.substr(0, 3) != "com" && lower.substr(0, 3) != "lpt")) return false;
    for (const std::string_view suffix : kPortSuffixes) {
        // The whole remainder is compared, so "com1" matches and "com10" does not.
        if (lower.substr(3) == suffix) return true;
    }
    return false;
}

// Windows drops trailing dots and spaces from a name, so "a." would land on "a".
bool isHeldAsWritten(std::string_view component) {
    // Must come before the trailing-dot test, which would refuse "." and "..". Where these lead is
    // judged in entryTarget() on the joined path.
    if (component.empty() || component == "." || component == "..") return true;
    if (component.back() == '.' || component.back() == ' ') return false;
    return !isDeviceName(component);
}

bool isHeldByWindows(std::string_view name) {
    if (name.empty() || isSeparator(name.front())) return false;
    for (const char c : name) {
        if (isRefusedCharacter(c)) return false;
    }
    // With <=, a trailing separator yields a last empty component: "a/" is examined at 0 and 2,
    // and start 3 ends the loop.
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = start;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        if (!isHeldAsWritten(name.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

Result<std::string> entryTarget(std::string_view destination, std::string_view entryName) {
    if (!isHeldByWindows(entryName)) return Error(std::string(kInvalidFilePath));
    std::string inside = config::cleanPath(destination);
    // The separator keeps siblings out: "C:\outer\x" begins with "C:\out" but not with that plus a
    // separator.
    if (inside.back() != '\\') inside += '\\';
    std::string target = config::joinPath({destination, entryName});
    // A target no longer than the prefix names nothing below the destination, so it is refused as
    // well.
    if (target.size() <= inside.size() || target.compare(0, inside.size(), inside) != 0) {
        return Error(std::string(kInvalidFilePath));
    }
    return target;
}

}  // namespace qo::ziputils
