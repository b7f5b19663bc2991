#include "eventlog/channel_enum.h"

#include <utility>

#include "common/grow_to_fit.h"
#include "common/utf.h"

namespace qo::eventlog {
namespace {

constexpr unsigned long kErrorInsufficientBuffer = 122;

bool isInsufficientBuffer(const Outcome& outcome) {
    return !outcome && holdsSystemError(outcome.error(), kErrorInsufficientBuffer);
}

class EnumerationCloser {
public:
    EnumerationCloser(EvtApi& api, EvtHandle handle) : api_(api), handle_(handle) {}
    ~EnumerationCloser() { api_.close(handle_); }
    EnumerationCloser(const EnumerationCloser&) = delete;
    EnumerationCloser& operator=(const EnumerationCloser&) = delete;

private:
    EvtApi& api_;
    EvtHandle handle_;
};

}  // namespace

Result<std::vector<std::string>> EnumerateChannels(EvtApi& api) {
    Result<EvtHandle> enumeration = api.openChannelEnum();
    if (!enumeration) return std::move(enumeration).error();
    const EnumerationCloser closer(api, *enumeration);

    std::vector<std::string> channels;
    // Whatever ends the enumeration, its normal end or a failure, the
    // channels found so far are the answer.
    for (Result<std::string> channel = evtNextChannel(api, *enumeration); channel;
         channel = evtNextChannel(api, *enumeration)) {
        channels.push_back(std::move(*channel));
    }
    return channels;
}

// The first call, without a buffer, asks the size: any other outcome is the
// answer. A later call that fails, unless for a path that grew meanwhile, is
// "No more items".
Result<std::string> evtNextChannel(EvtApi& api, EvtHandle enumeration) {
    const auto ask = [&](std::vector<std::byte>& buffer) -> Result<Fill> {
        std::uint32_t units = 0;
        Outcome status = api.nextChannelPath(enumeration, buffer, units);
        const std::size_t neededBytes = std::size_t{units} * 2;
        if (isInsufficientBuffer(status) && neededBytes > buffer.size()) return Fill{.fits = false, .size = neededBytes};
        if (buffer.empty()) {
            // A success without a buffer would hand out no path forever.
            if (status) return Error("EvtNextChannelPath gave a path without a buffer");
            return std::move(status).error();
        }
        if (!status) return Error("No more items");
        return Fill{.fits = true, .size = buffer.size()};
    };
    QO_ASSIGN_OR_RETURN(const std::vector<std::byte> path, growToFit<std::vector<std::byte>>(0, ask));
    return channelPathText(path);
}

std::string channelPathText(std::span<const std::byte> utf16le) {
    std::string text;
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        const auto unit = static_cast<char16_t>(std::to_integer<unsigned>(utf16le[i]) |
                                                std::to_integer<unsigned>(utf16le[i + 1]) << 8);
        if (unit == 0) break;
        text += utf16ToUtf8(std::u16string_view(&unit, 1));
    }
    return text;
}

}  // namespace qo::eventlog
