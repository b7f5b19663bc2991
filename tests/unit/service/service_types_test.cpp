#include "service/service_types.h"

#include <gtest/gtest.h>

namespace qo::service {
namespace {

// Each field its own value, so that a field out of place shows; the service
// type and flags of the manager's record are not part of the text.
TEST(ChangeRequestText, WritesTheSevenReportedFieldsInTheirOrder) {
    const ChangeRequest request{
        .Cmd = 200,
        .EventType = 7,
        .EventData = 8,
        .CurrentStatus = ServiceStatus{.serviceType = 16,
                                       .currentState = 4,
                                       .controlsAccepted = 5,
                                       .win32ExitCode = 6,
                                       .serviceSpecificExitCode = 66,
                                       .checkPoint = 1,
                                       .waitHint = 2,
                                       .processId = 3,
                                       .serviceFlags = 1},
        .Context = 9,
    };

    EXPECT_EQ(describe(request), "{200 7 8 {4 5 1 2 3 6 66} 9}");
}

}  // namespace
}  // namespace qo::service
