/*
 * Checks host names character by character against the length limits and joins a host with its
 * port; a colon is what marks a host as IPv6 in both.
 */
#include "dns/host_name.h"

#include "client/ip_address.h"

namespace qo::dns {
namespace {

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

bool isHostName(std::string_view name) {
    if (name.find(':') != std::string_view::npos) return client::IpAddress::parse(name).has_value();
    if (name.ends_with('.')) name.remove_suffix(1);
    if (name.empty() || name.size() > kLongestHostName) return false;
    std::size_t label = 0;
    for (const char c : name) {
        if (c == '.') {
            // Two dots in a row, or a leading one, leave an empty label: "a..b" fails here at its
            // second dot.
            if (label == 0) return false;
            label = 0;
        } else if (!isNameCharacter(c) || ++label > kLongestLabel) {
            return false;
        }
    }
    // The loop checks a label only at its closing dot, so the last one is checked here: "a.."
    // loses one dot above, ends with label 0 and is refused.
    return label > 0;
}

std::string hostAndPort(std::string_view host, std::uint16_t port) {
    const std::string shownHost = host.find(':') == std::string_view::npos ? std::string(host) : "[" + std::string(host) + "]";
    return shownHost + ":" + std::to_string(port);
}

}  // namespace qo::dns
