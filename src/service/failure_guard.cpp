#include "service/failure_guard.h"

#include <string>

#include "logger/logger.h"
#include "logger/process_exit.h"

namespace qo::service {

void panic(const char* description) noexcept {
    // The message is lost rather than let a failure of its own escape.
    try {
        logger::Debug(std::string("Panicking - error: ") + description);
    } catch (...) {
    }
    logger::endProcessNow(1);
}

}  // namespace qo::service
