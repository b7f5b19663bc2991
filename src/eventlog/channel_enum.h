// The names of the event log channels present on this machine, enumerated
// over the three calls of the Event Log API it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace qo::eventlog {

using EvtHandle = void*;

class EvtApi {
public:
    virtual ~EvtApi() = default;
    // EvtOpenChannelEnum for the local computer: the enumeration handle, or
    // the error of the call.
    virtual Result<EvtHandle> openChannelEnum() = 0;
    // EvtNextChannelPath into `buffer` (its size in bytes, twice its UTF-16
    // units); `used` receives the units written or needed, with the zero.
    virtual Outcome nextChannelPath(EvtHandle enumeration, std::span<std::byte> buffer, std::uint32_t& used) = 0;
    virtual void close(EvtHandle handle) = 0;
};

// wevtapi.dll's calls (Windows build), bound on first use; when the library
// or one of its functions cannot be bound, opening an enumeration fails with
// that error.
EvtApi& systemEvtApi();

// Every channel path in the order the event log service gives them. Only
// failing to start the enumeration is an error; a failure later ends the
// list early.
Result<std::vector<std::string>> EnumerateChannels(EvtApi& api);

// The next channel path; the end of the enumeration is an error too.
Result<std::string> evtNextChannel(EvtApi& api, EvtHandle enumeration);

// UTF-16LE units up to the first zero unit, each unit its own character:
// surrogates are not paired, each becomes U+FFFD.
std::string channelPathText(std::span<const std::byte> utf16le);

}  // namespace qo::eventlog
