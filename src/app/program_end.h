// How the agent program ends once its work is done. A task that nobody
// waits for (a startup maintenance still under way) may still be running
// then, and `exit` would destroy the process-wide objects under it: the
// program ends here instead, its output flushed and no destructor run.
#pragma once

namespace qo::app {

[[noreturn]] void EndProgram(int status);

}  // namespace qo::app
