#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "eventlog/channels.h"

namespace qo::eventlog {
namespace {

bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(EnumerateChannelsOnThisSystem, ListsTheChannelsOrSaysWhyNot) {
    const Result<std::vector<std::string>> channels = EnumerateChannels();
    if (underWine()) {
        // Wine's EvtOpenChannelEnum is a stub that fails without an error code.
        ASSERT_FALSE(channels.ok());
        EXPECT_EQ(channels.error().message(), "EvtOpenChannelEnum returned no handle and no error code");
    } else {
        ASSERT_TRUE(channels.ok()) << channels.error().message();
        EXPECT_NE(std::find(channels->begin(), channels->end(), "Application"), channels->end());
    }
}

}  // namespace
}  // namespace qo::eventlog
