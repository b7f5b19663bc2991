#include "app/program_end.h"

#include <cstdio>
#include <cstdlib>

namespace qo::app {

// Flushes all open output streams itself, because _Exit runs no atexit handlers.
void EndProgram(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace qo::app
