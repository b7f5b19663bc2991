/*
 * Compares the stored version with the running one, logs a change and then stores the running one.
 */
#include "app/running_version.h"

#include "common/outside_text.h"
#include "logger/logger.h"

namespace qo::app {

void recordRunningVersion(registry::LocalTruth& truth, const std::string& version) {
    const Result<std::string> before = truth.runningVersion();
    if (!before) {
        // An empty stored version counts as a first start and logs nothing. The save below runs in
        // each case, even after a failed read.
        logger::Warning(Error::wrap("Could not read the version that ran before", before.error()).message());
    } else if (!before->empty() && *before != version) {
        logger::Info("Updated to version " + version + " from " + excerpt(*before, kQuotedCharacters));
    }
    if (const Outcome saved = truth.saveRunningVersion(version); !saved) {
        logger::Warning(Error::wrap("Could not record the running version", saved.error()).message());
    }
}

}  // namespace qo::app
