/*
 * Tests the listing of event log channels against a scripted enumeration, with no real event log
 * behind it. The fake answers a size query and then a fetch for each path, and can fail or
 * lengthen the path at either step. It keeps its position between calls and notes each buffer
 * size, so tests can check both the paths returned and the calls that led to them. Listing ends
 * quietly at the first path that cannot be had and keeps those before it; only a failed open is an
 * error.
 */
#include "eventlog/channel_enum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/grow_to_fit.h"
#include "support/result_matchers.h"

namespace qo::eventlog {
namespace {

using namespace std::literals;
using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::HoldsSystemError;
using qo::testing::IsOk;

Error systemErrorOf(unsigned long code, const char* message) { return Error::of(SystemError(code), message); }

// Writes the low byte first and passes surrogates through one unit at a time, so a test can also
// build ill-formed text.
std::vector<std::byte> utf16le(std::u16string_view units) {
    std::vector<std::byte> bytes;
    for (const char16_t unit : units) {
        bytes.push_back(std::byte(unit & 0xFF));
        bytes.push_back(std::byte(unit >> 8));
    }
    return bytes;
}

// Grows, KeepsGrowing: the path gains a "+" before the first fetch, or
// before every fetch.
enum class Failure { None, Sizing, SizingSucceeds, Fetch, Grows, KeepsGrowing };

struct FakeChannel {
    std::u16string path;
    Failure failure = Failure::None;
    bool grown = false;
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

    // An empty buffer is a size query and any other a fetch. The position moves on only when a
    // call gets past the size check, so a path refused as too long for the buffer is offered again
    // at the next call.
    Outcome nextChannelPath(EvtHandle enumeration, std::span<std::byte> buffer, std::uint32_t& used) override {
        EXPECT_EQ(enumeration, handle());
        bufferSizes.push_back(buffer.size());
        if (next_ == channels_.size()) return systemErrorOf(259, "No more data is available.");
        FakeChannel& channel = channels_[next_];
        const bool grows = channel.failure == Failure::KeepsGrowing || (channel.failure == Failure::Grows && !channel.grown);
        // A size query leaves the path alone, so the size it reports is already out of date when
        // the fetch comes.
        if (!buffer.empty() && grows) {
            channel.path += u'+';
            channel.grown = true;
        }
        // The terminating zero belongs to the path, and `used` counts units, not bytes: "System"
        // gives 14 bytes and a `used` of 7. It is set before the refusals below, so the caller
        // learns the size it needs from a failed call.
        const std::vector<std::byte> bytes = utf16le(channel.path + u'\0');
        used = static_cast<std::uint32_t>(bytes.size() / 2);
        if (channel.failure == Failure::Sizing) return systemErrorOf(5, "Access is denied.");
        // SizingSucceeds skips this refusal even with an empty buffer; the copy below then takes
        // min(bytes, 0) = 0 bytes and the call reports success.
        if (buffer.size() < bytes.size() && channel.failure != Failure::SizingSucceeds) {
            return systemErrorOf(122, "The data area passed to a system call is too small.");
        }
        // Passed before the fetch failure, so a caller that went on after Security failed would
        // receive Setup; the expected list shows that it stops instead.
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
    // The fake's own address serves as its handle, which is why tests may pass &grew or &ended as
    // the enumeration.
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
        {"a path that grew before its fetch is fetched again", {{u"Application", Grows}, {u"System"}},
         {"Application+", "System"}},
        {"a path that keeps growing ends the list", {{u"Application"}, {u"System", KeepsGrowing}, {u"Setup"}},
         {"Application"}},
        {"a character of the basic plane is kept", {{u"Microsoft-Windows-Ünïcode/Opérational"}},
         {"Microsoft-Windows-\xC3\x9Cn\xC3\xAF" "code/Op\xC3\xA9rational"}},
        {"a character beyond it becomes two replacement characters", {{u"A\U0001F600B"}},
         {"A\xEF\xBF\xBD\xEF\xBF\xBD" "B"}},
    };
    for (const auto& c : cases) {
        FakeEvtApi api(c.channels);
        const Result<std::vector<std::string>> channels = EnumerateChannels(api);
        ASSERT_THAT(channels, IsOk()) << c.name;
        EXPECT_EQ(*channels, c.expected) << c.name;
        // The enumeration is closed exactly once, also when a failing path cut the list short.
        EXPECT_EQ(api.closed, 1) << c.name;
    }
}

TEST(EnumerateChannels, AsksTheSizeThenFetchesIntoABufferOfExactlyThatSize) {
    FakeEvtApi api({{u"System"}});
    ASSERT_THAT(EnumerateChannels(api), IsOk());
    // "System" and its zero: 7 units, 14 bytes; then the size query that ends it.
    EXPECT_EQ(api.bufferSizes, (std::vector<std::size_t>{0, 14, 0}));
}

TEST(EvtNextChannel, AsksAgainWithTheSizeOfAPathThatGrewUpToTheBound) {
    FakeEvtApi grew({{u"System", Failure::Grows}});
    EXPECT_EQ(evtNextChannel(grew, &grew).value(), "System+");
    // "System" asked for 14 bytes; "System+" then needed 16.
    EXPECT_EQ(grew.bufferSizes, (std::vector<std::size_t>{0, 14, 16}));

    FakeEvtApi growing({{u"System", Failure::KeepsGrowing}});
    EXPECT_THAT(evtNextChannel(growing, &growing), HasKind<KeptGrowingError>());
    // The bound counts the size query as well as the fetches, since each call leaves one entry in
    // bufferSizes.
    EXPECT_EQ(growing.bufferSizes.size(), static_cast<std::size_t>(kGrowToFitAttempts));
}

TEST(EnumerateChannels, OpenFailingIsTheSystemError) {
    FakeEvtApi api({{u"Application"}});
    api.openError = systemErrorOf(5, "Access is denied.");
    const Result<std::vector<std::string>> channels = EnumerateChannels(api);
    EXPECT_THAT(channels, HasMessage("Access is denied."));
    EXPECT_THAT(channels, HoldsSystemError(5));
    // A failed open yields no handle, so there is nothing to close.
    EXPECT_EQ(api.closed, 0);
}

TEST(EvtNextChannel, EndsWithTheSystemErrorOrNoMoreItems) {
    FakeEvtApi ended({});
    EXPECT_THAT(evtNextChannel(ended, &ended), HoldsSystemError(259));

    FakeEvtApi failing({{u"Security", Failure::Fetch}});
    // A fetch that fails after its size query went well is reported as "No more items" and not
    // with the system's own text; an error from the size query, as above, comes through as the
    // system error.
    EXPECT_THAT(evtNextChannel(failing, &failing), HasMessage("No more items"));
}

TEST(ChannelPathText, TakesUnitsUpToTheFirstZero) {
    // The sv suffix keeps the zero and the text behind it; a plain literal would end at the zero
    // when converted to a view.
    EXPECT_EQ(channelPathText(utf16le(u"Setup\0junk"sv)), "Setup");
    EXPECT_EQ(channelPathText(utf16le(u"Setup")), "Setup");
    EXPECT_EQ(channelPathText(utf16le(u"")), "");
    std::vector<std::byte> odd = utf16le(u"Ab");
    // A last byte without its pair makes no unit and is dropped.
    odd.push_back(std::byte{'c'});
    EXPECT_EQ(channelPathText(odd), "Ab");
    // The euro sign is a single unit and is kept; the lone surrogate after it becomes one
    // replacement character.
    EXPECT_EQ(channelPathText(utf16le(u"\u20AC\xDC00")), "\xE2\x82\xAC\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qo::eventlog
