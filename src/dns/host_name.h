// Which names may stand for the management server: they go into request
// URLs and, unquoted, into the beats output section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qo::dns {

inline constexpr std::size_t kLongestHostName = 253;
inline constexpr std::size_t kLongestLabel = 63;

// Letters, digits, hyphens and dots, at most kLongestHostName of them, in
// labels of 1 to kLongestLabel (one trailing dot, the root, is allowed), or
// an IP address: IPv4 literals are such names, IPv6 ones are written without
// brackets, as a URL's host with the port after its last colon.
bool isHostName(std::string_view name);

// "host:port", an IPv6 address in brackets: the form URLs and the beats'
// output section read.
std::string hostAndPort(std::string_view host, std::uint16_t port);

}  // namespace qo::dns
