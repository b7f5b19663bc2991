#include "dns/health_check.h"

#include <utility>

#include "common/outside_text.h"
#include "dns/host_name.h"
#include "dns/srv.h"

namespace qo::dns {

HealthCheck createHealthChecker(Dial dial) {
    // The record's own port is ignored: the server always answers on 443.
    return [dial = std::move(dial)](const std::string& target, std::uint16_t, const std::string& protocol) -> Outcome {
        if (protocol != "tcp" && protocol != "udp") return Error("dial " + protocol + ": unknown network " + protocol);
        // A name that is none would go into the URL and the beats output
        // section as it came.
        if (!isHostName(target)) {
            return Error("DNS SRV target \"" + excerpt(target, kLongestHostName) + "\" is not a host name");
        }
        const std::string address = removeStringLastDot(target) + ":" + std::to_string(remoteServerAPIPort);
        QO_TRY_WRAP(dial(protocol, address, dialTimeout), "DNS healthchecker error");
        return {};
    };
}

}  // namespace qo::dns
