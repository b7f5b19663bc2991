// The one way the process ends early or at the end of a program: what the C
// streams hold (standard error, standard output) is flushed, then the process
// ends at once, with no destructors and no exit handlers, since tasks nobody
// waits for may still use the process-wide objects. Tests watch the real
// ending in death tests, since a stand-in that returned would break the
// callers' noreturn contract.
#pragma once

namespace qo::logger {

[[noreturn]] void endProcessNow(int status);

}  // namespace qo::logger
