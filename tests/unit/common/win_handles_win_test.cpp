/*
 * Runs the handle owners against real Windows calls, because those calls disagree on how they
 * report failure: CreateFileW and FindFirstFileW return INVALID_HANDLE_VALUE, CreateEventW returns
 * null. An owner must count as empty for the value its own kind of call fails with.
 */
#include "common/win_handles.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(WinHandles, FileOwnerOfAMissingFileIsEmpty) {
    UniqueFileHandle file(CreateFileW(L"C:\\no such directory\\no such file", GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(file.get(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(file);
}

TEST(WinHandles, FindOwnerOfNoMatchIsEmptyAndOfAMatchIsOpen) {
    WIN32_FIND_DATAW found{};
    UniqueFindHandle none(FindFirstFileW(L"C:\\windows\\no-such-file-*.none", &found));
    EXPECT_FALSE(none);
    UniqueFindHandle some(FindFirstFileW(L"C:\\windows\\system32\\kernel32.dll", &found));
    EXPECT_TRUE(some);
}

TEST(WinHandles, KernelHandleIsClosedWhenItsOwnerGoes) {
    HANDLE raw = nullptr;
    {
        UniqueKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(event);
        // The copied value does not own the event, so it can be used to ask about the handle after
        // the owner has gone.
        raw = event.get();
        DWORD flags = 0;
        EXPECT_TRUE(GetHandleInformation(raw, &flags));
    }
    DWORD flags = 0;
    // Nothing may open a handle between the end of the block and this call, as Windows could give
    // the same value out again.
    EXPECT_FALSE(GetHandleInformation(raw, &flags));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
}  // namespace qo
