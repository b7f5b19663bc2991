#include "logger/process_exit.h"

#include <cstdlib>

namespace qo::logger {

void endProcessNow(int status) { std::_Exit(status); }

}  // namespace qo::logger
