// Win32 error codes become Error values here, once, with the system's text.
#pragma once

#include <string_view>

#include "common/error.h"

namespace qo {

// The system's message for `code` as an Error of kind SystemError.
Error systemError(unsigned long code);

// The same for a code whose text lies in a system module of its own (WinHTTP
// keeps its texts in "winhttp.dll"); the system's texts are tried as well.
Error systemError(unsigned long code, std::wstring_view moduleName);

// systemError(GetLastError()).
Error lastSystemError();

}  // namespace qo
