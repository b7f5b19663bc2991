// The error of the last failed C library call (host build only).
#pragma once

#include <cerrno>
#include <cstring>

#include "common/error.h"

namespace qo {

inline Error lastErrnoError() {
    const int code = errno;
    return Error::of(SystemError(static_cast<unsigned long>(code)), std::strerror(code));
}

}  // namespace qo
