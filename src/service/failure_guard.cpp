#include "service/failure_guard.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "logger/logger.h"

namespace qo::service {

void panic(const char* description) noexcept {
    // The message is lost rather than let a failure of its own escape.
    try {
        logger::Debug(std::string("Panicking - error: ") + description);
    } catch (...) {
    }
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace qo::service
