// A general SRV discovery: retrieves the records, keeps the targets that pass
// a health check in RFC 2782 order, and hands one out per request, rotating
// among those chosen least often.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/result.h"
#include "dns/random_source.h"
#include "dns/srv.h"

namespace qo::dns {

// Called with the service label, the protocol and the domain.
using Retriever =
    std::function<Result<std::vector<SRV>>(const std::string& service, const std::string& protocol, const std::string& name)>;
// Called with a record's target, port and the discovery's protocol.
using HealthCheck = std::function<Outcome(const std::string& target, std::uint16_t port, const std::string& protocol)>;

class Discovery {
public:
    Discovery(std::string service, std::string protocol, std::string name, Retriever retriever, HealthCheck healthCheck,
              std::shared_ptr<RandomSource> random);

    // Retrieves and health-checks; on a retrieval failure the held servers stay.
    Outcome refresh();
    // The health-check errors kept since the last call, oldest first.
    std::vector<Error> takeErrors();
    // The target of the chosen server, or nothing when none is held.
    std::optional<std::string> choose();

private:
    struct Server {
        SRV record;
        std::uint64_t chosen = 0;
    };

    std::vector<Server> orderByPriorityAndWeight(std::vector<SRV> records);

    const std::string service_;
    const std::string protocol_;
    const std::string name_;
    const Retriever retriever_;
    const HealthCheck healthCheck_;
    const std::shared_ptr<RandomSource> random_;

    std::mutex mutex_;
    std::vector<Server> servers_;
    std::vector<Error> errors_;
};

}  // namespace qo::dns
