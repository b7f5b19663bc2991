#include "eventlog/channel_enum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace qo::eventlog {
namespace {

using namespace std::literals;

Error systemErrorOf(unsigned long code, const char* message) { return Error::of(SystemError(code), message); }

std::vector<std::byte> utf16le(std::u16string_view units) {
    std::vector<std::byte> bytes;
    for (const char16_t unit : units) {
        bytes.push_back(std::byte(unit & 0xFF));
        bytes.push_back(std::byte(unit >> 8));
    }
    return bytes;
}

enum class Failure { None, Sizing, SizingSucceeds, Fetch };

struct FakeChannel {
    std::u16string path;
    Failure failure = Failure::None;
};

// The event log's enumeration of a list of channels, answering
// EvtNextChannelPath the way the system does; records the buffer sizes asked.
class FakeEvtApi final : public EvtApi {
public:
    explicit FakeEvtApi(std::vector<FakeChannel> channels) : channels_(std::move(channels)) {}

    Result<EvtHandle> openChannelEnum() override {
        if (openError) return *openError;
        return handle();
    }

    Outcome nextChannelPath(EvtHandle enumeration, std::span<std::byte> buffer, std::uint32_t& used) override {
        EXPECT_EQ(enumeration, handle());
        bufferSizes.push_back(buffer.size());
        if (next_ == channels_.size()) return systemErrorOf(259, "No more data is available.");
        const FakeChannel& channel = channels_[next_];
        const std::vector<std::byte> bytes = utf16le(channel.path + u'\0');
        used = static_cast<std::uint32_t>(bytes.size() / 2);
        if (channel.failure == Failure::Sizing) return systemErrorOf(5, "Access is denied.");
        if (buffer.size() < bytes.size() && channel.failure != Failure::SizingSucceeds) {
            return systemErrorOf(122, "The data area passed to a system call is too small.");
        }
        ++next_;
        if (channel.failure == Failure::Fetch) return systemErrorOf(13, "The data is invalid.");
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), buffer.size())),
                  buffer.begin());
        return {};
    }

    void close(EvtHandle enumeration) override {
        EXPECT_EQ(enumeration, handle());
        ++closed;
    }

    std::optional<Error> openError;
    std::vector<std::size_t> bufferSizes;
    int closed = 0;

private:
    EvtHandle handle() { return this; }

    std::vector<FakeChannel> channels_;
    std::size_t next_ = 0;
};

TEST(EnumerateChannels, ListsTheChannelsUntilTheEnumerationEnds) {
    using enum Failure;
    struct Case {
        const char* name;
        std::vector<FakeChannel> channels;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"in the order given",
         {{u"Application"}, {u"System"}, {u"Microsoft-Windows-Sysmon/Operational"}},
         {"Application", "System", "Microsoft-Windows-Sysmon/Operational"}},
        {"none", {}, {}},
        {"the fetch of the third fails", {{u"Application"}, {u"System"}, {u"Security", Fetch}, {u"Setup"}},
         {"Application", "System"}},
        {"the size query of the second fails", {{u"Application"}, {u"System", Sizing}}, {"Application"}},
        {"a size query that succeeds ends the list", {{u"Application"}, {u"System", SizingSucceeds}},
         {"Application"}},
        {"a character of the basic plane is kept", {{u"Microsoft-Windows-Ünïcode/Opérational"}},
         {"Microsoft-Windows-\xC3\x9Cn\xC3\xAF" "code/Op\xC3\xA9rational"}},
        {"a character beyond it becomes two replacement characters", {{u"A\U0001F600B"}},
         {"A\xEF\xBF\xBD\xEF\xBF\xBD" "B"}},
    };
    for (const auto& c : cases) {
        FakeEvtApi api(c.channels);
        const Result<std::vector<std::string>> channels = EnumerateChannels(api);
        ASSERT_TRUE(channels.ok()) << c.name << ": " << channels.error().message();
        EXPECT_EQ(*channels, c.expected) << c.name;
        EXPECT_EQ(api.closed, 1) << c.name;
    }
}

TEST(EnumerateChannels, AsksTheSizeThenFetchesIntoABufferOfExactlyThatSize) {
    FakeEvtApi api({{u"System"}});
    ASSERT_TRUE(EnumerateChannels(api).ok());
    // "System" and its zero: 7 units, 14 bytes; then the size query that ends it.
    EXPECT_EQ(api.bufferSizes, (std::vector<std::size_t>{0, 14, 0}));
}

TEST(EnumerateChannels, OpenFailingIsTheSystemError) {
    FakeEvtApi api({{u"Application"}});
    api.openError = systemErrorOf(5, "Access is denied.");
    const Result<std::vector<std::string>> channels = EnumerateChannels(api);
    ASSERT_FALSE(channels.ok());
    EXPECT_EQ(channels.error().message(), "Access is denied.");
    ASSERT_TRUE(channels.error().is<SystemError>());
    EXPECT_EQ(channels.error().as<SystemError>()->code, 5u);
    EXPECT_EQ(api.closed, 0);
}

TEST(EvtNextChannel, EndsWithTheSystemErrorOrNoMoreItems) {
    FakeEvtApi ended({});
    const Result<std::string> end = evtNextChannel(ended, &ended);
    ASSERT_FALSE(end.ok());
    ASSERT_TRUE(end.error().is<SystemError>());
    EXPECT_EQ(end.error().as<SystemError>()->code, 259u);

    FakeEvtApi failing({{u"Security", Failure::Fetch}});
    const Result<std::string> fetch = evtNextChannel(failing, &failing);
    ASSERT_FALSE(fetch.ok());
    EXPECT_EQ(fetch.error().message(), "No more items");
}

TEST(ChannelPathText, TakesUnitsUpToTheFirstZero) {
    EXPECT_EQ(channelPathText(utf16le(u"Setup\0junk"sv)), "Setup");
    EXPECT_EQ(channelPathText(utf16le(u"Setup")), "Setup");
    EXPECT_EQ(channelPathText(utf16le(u"")), "");
    std::vector<std::byte> odd = utf16le(u"Ab");
    odd.push_back(std::byte{'c'});
    EXPECT_EQ(channelPathText(odd), "Ab");
    EXPECT_EQ(channelPathText(utf16le(u"\u20AC\xDC00")), "\xE2\x82\xAC\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qo::eventlog
