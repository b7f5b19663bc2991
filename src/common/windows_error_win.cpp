#include <windows.h>

#include <string>

#include "common/wide.h"
#include "common/windows_error.h"

namespace qo {
namespace {

std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) {
        return "Winapi error #" + std::to_string(code);
    }
    std::wstring text(buffer, length);
    LocalFree(buffer);
    // The system ends its texts with a line break; a message is one line.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return fromWide(text);
}

}  // namespace

Error systemError(unsigned long code) {
    return Error::of(SystemError(code), systemMessage(static_cast<DWORD>(code)));
}

Error lastSystemError() { return systemError(GetLastError()); }

}  // namespace qo
