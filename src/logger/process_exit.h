// Ending the process at once: no destructors, no exit handlers, no flushing
// of what the caller buffered. Tests watch the real ending in death tests,
// since a stand-in that returned would break the callers' noreturn contract.
#pragma once

namespace qo::logger {

[[noreturn]] void endProcessNow(int status);

}  // namespace qo::logger
