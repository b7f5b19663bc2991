// The registry's error kinds that callers test for through the wrapping.
#pragma once

#include <string>
#include <utility>

#include "common/error.h"

namespace qo::registry {

// A value that is not there at all, as opposed to one that cannot be read.
struct ValueNotFound : ErrorKind {};

// A value that cannot be read (absent, of another type, unreadable).
struct KeyDoesNotExistError : ErrorKind {
    explicit KeyDoesNotExistError(std::string keyName) : KeyName(std::move(keyName)) {}
    std::string KeyName;
};

}  // namespace qo::registry
