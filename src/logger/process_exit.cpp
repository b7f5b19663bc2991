/*
 * Flushes first because _Exit itself need not write out buffered output.
 */
#include "logger/process_exit.h"

#include <cstdio>
#include <cstdlib>

namespace qo::logger {

void endProcessNow(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace qo::logger
