#include "common/windows_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/win_handles.h"
#include "support/result_matchers.h"

namespace qo {
namespace {

using ::testing::AnyOf;
using ::testing::Eq;
using testing::HoldsSystemError;

// Windows and Wine word this one differently.
const auto kAccessDenied = AnyOf(Eq("Access is denied."), Eq("Access denied."));

TEST(WindowsError, CarriesTheSystemsTextAsOneLineAndTheCode) {
    const Error denied = systemError(ERROR_ACCESS_DENIED);
    EXPECT_THAT(denied.message(), kAccessDenied);
    EXPECT_THAT(denied, HoldsSystemError(ERROR_ACCESS_DENIED));
}

// Wine's winhttp.dll carries no message table, its wininet.dll does: the
// module form is shown with wininet's text of the same code.
TEST(WindowsError, ModuleTextsAreFoundInTheModuleAndSystemTextsBesideThem) {
    const UniqueModule wininet(LoadLibraryExW(L"wininet.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    ASSERT_TRUE(wininet);

    const Error timedOut = systemError(ERROR_WINHTTP_TIMEOUT, L"wininet.dll");

    EXPECT_THAT(timedOut.message(), AnyOf(Eq("The operation timed out"), Eq("The request has timed out.")));
    EXPECT_THAT(timedOut, HoldsSystemError(ERROR_WINHTTP_TIMEOUT));
    EXPECT_THAT(systemError(ERROR_ACCESS_DENIED, L"wininet.dll").message(), kAccessDenied);
}

TEST(WindowsError, CodeWithoutTextIsNamedByNumber) {
    EXPECT_EQ(systemError(0x2FFFFFFF).message(), "Winapi error #805306367");
}

}  // namespace
}  // namespace qo
