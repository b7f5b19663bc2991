// How the agent program ends once its work is done. Tasks that nobody waits
// for (the error reporter, a startup maintenance still under way) may still
// be running then, and `exit` would destroy the process-wide objects under
// them: the program ends here instead, its output flushed and no destructor
// run.
#pragma once

namespace qo::app {

[[noreturn]] void EndProgram(int status);

}  // namespace qo::app
