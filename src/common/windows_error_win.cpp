#include <string>

#include "common/wide.h"
#include "common/win_handles.h"
#include "common/windows_error.h"

namespace qo {
namespace {

constexpr DWORD kFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

std::wstring formatMessage(DWORD code, HMODULE module, DWORD language) {
    UniqueLocalMemory<wchar_t> buffer;
    const DWORD flags = kFlags | (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : 0);
    const DWORD length =
        FormatMessageW(flags, module, code, language, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
    if (length == 0 || !buffer) return {};
    return std::wstring(buffer.get(), length);
}

std::string systemMessage(DWORD code, HMODULE module) {
    // English where the system has it, as the server's operators read it;
    // Wine carries its texts only in the default language.
    std::wstring text = formatMessage(code, module, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (text.empty()) text = formatMessage(code, module, 0);
    // The system ends its texts with a line break; a message is one line.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) return "Winapi error #" + std::to_string(code);
    return fromWide(text);
}

}  // namespace

Error systemError(unsigned long code) { return Error::of(SystemError(code), systemMessage(code, nullptr)); }

Error systemError(unsigned long code, std::wstring_view moduleName) {
    const HMODULE module = GetModuleHandleW(std::wstring(moduleName).c_str());
    return Error::of(SystemError(code), systemMessage(code, module));
}

Error lastSystemError() { return systemError(GetLastError()); }

}  // namespace qo
