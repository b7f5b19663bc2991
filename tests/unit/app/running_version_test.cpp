/*
 * Runs recordRunningVersion against a settings store in memory, one case for each state the store
 * may be in at start. The running version is written each time, and a log line appears only when a
 * different version was stored before or the write fails. Each case has its own log, key and
 * store, so nothing carries over.
 */
#include "app/running_version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "registry/settings_store.h"
#include "support/fake_event_log.h"
#include "support/memory_settings.h"

namespace qo::app {
namespace {

using ::testing::ElementsAreArray;

TEST(RunningVersion, IsWrittenAtEachStartAndAnotherOneBeforeIsSaid) {
    struct Case {
        const char* name;
        // The version stored by the start before, or none on a first start.
        std::optional<std::string> before;
        bool failWrite;
        std::vector<std::string> said;
        std::optional<std::string> after;
    };
    // The text read back is escaped before it is logged, so a stored line break shows as \n and
    // cannot begin a new line in the log. In the last case the stored and the running version are
    // equal and the warning still appears: the write is tried even when nothing changed.
    const Case cases[] = {
        {"first start", std::nullopt, false, {}, "1.0.30000"},
        {"same version", "1.0.30000", false, {}, "1.0.30000"},
        {"after an update", "1.0.29264", false, {"Info: Updated to version 1.0.30000 from 1.0.29264"}, "1.0.30000"},
        {"after a rollback", "1.0.31000", false, {"Info: Updated to version 1.0.30000 from 1.0.31000"},
         "1.0.30000"},
        {"outside text escaped", "1.0\n\x1B", false, {"Info: Updated to version 1.0.30000 from 1.0\\n\\x1B"},
         "1.0.30000"},
        {"cannot be written",
         "1.0.30000",
         true,
         {"Warning: Could not record the running version: Could not save a registry key value: Access is denied."},
         "1.0.30000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qo::testing::CapturedLog log{"debug"};
        qo::testing::MemorySettings key;
        if (c.before) key.values["running_version"] = *c.before;
        key.failWrite = c.failWrite;
        registry::SettingsStore settings{key, key};

        recordRunningVersion(settings, "1.0.30000");

        // An empty list here demands that nothing at all was logged.
        EXPECT_THAT(log.journal.lines(), ElementsAreArray(c.said));
        EXPECT_EQ(key.values["running_version"], c.after);
    }
}

}  // namespace
}  // namespace qo::app
