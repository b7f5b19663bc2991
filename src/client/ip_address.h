// IP address literals as written in URLs and NO_PROXY entries, parsed
// without asking any resolver.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qo::client {

// IPv4 addresses are held in their IPv4-mapped IPv6 form, so both families
// compare and mask alike.
class IpAddress {
public:
    static std::optional<IpAddress> parse(std::string_view text);

    bool isLoopback() const;
    // Whether the first `prefixBits` bits equal those of `network`.
    bool inNetwork(const IpAddress& network, int prefixBits) const;
    bool isV4() const;

    bool operator==(const IpAddress&) const = default;

private:
    explicit IpAddress(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace qo::client
