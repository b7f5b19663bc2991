// Win32 error codes become Error values here, once, with the system's text.
#pragma once

#include "common/error.h"

namespace qo {

// The system's message for `code` as an Error of kind SystemError.
Error systemError(unsigned long code);

// systemError(GetLastError()).
Error lastSystemError();

}  // namespace qo
