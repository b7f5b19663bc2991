// The error kind of unpacking that callers test for through the wrapping.
#pragma once

#include "common/error.h"

namespace qo::ziputils {

// An entry that could not be unpacked; the message is the step's own and the
// reason stays in the cause.
struct ExtractError : ErrorKind {};

}  // namespace qo::ziputils
