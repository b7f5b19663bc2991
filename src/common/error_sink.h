// Where work that goes on after a failure hands the failure over.
#pragma once

#include "common/error.h"

namespace qo {

class ErrorSink {
public:
    virtual ~ErrorSink() = default;

    // Returns once the error is dealt with; callable from any thread.
    virtual void send(Error error) = 0;
};

}  // namespace qo
