// The retriever that discovery calls: one SRV lookup, logged, and the
// freshness of its answer, which lasts for the lowest TTL of the records.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "dns/srv.h"

namespace qo::dns {

using LookupSRV =
    std::function<Result<std::vector<SRV>>(const std::string& service, const std::string& protocol, const std::string& domain)>;

class SrvRetriever {
public:
    SrvRetriever(LookupSRV lookup, Clock& clock);

    Result<std::vector<SRV>> retrieve(const std::string& service, const std::string& protocol, const std::string& domain);

    // True while the last retrieval's records count as fresh.
    bool upToDate();

private:
    LookupSRV lookup_;
    Clock& clock_;
    // Instead of a timer task that clears the flag after the lowest TTL, the
    // flag carries its expiry and the clock is read at each request.
    std::atomic<bool> upToDate_{false};
    std::atomic<Duration::rep> freshUntil_{0};
};

}  // namespace qo::dns
