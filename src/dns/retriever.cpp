/*
 * Runs an SRV lookup through the injected function and remembers until when its answer may be
 * reused. A retrieval sets the fresh flag and the expiry; a later freshness check compares that
 * expiry with the same clock and clears the flag once it has passed.
 */
#include "dns/retriever.h"

#include <chrono>
#include <utility>

#include "common/error.h"
#include "common/outside_text.h"
#include "logger/logger.h"

namespace qo::dns {

SrvRetriever::SrvRetriever(LookupSRV lookup, Clock& clock) : lookup_(std::move(lookup)), clock_(clock) {}

bool SrvRetriever::upToDate() {
    if (!upToDate_) return false;
    if (clock_.now().time_since_epoch().count() < freshUntil_) return true;
    upToDate_ = false;
    return false;
}

Result<std::vector<SRV>> SrvRetriever::retrieve(const std::string& service, const std::string& protocol,
                                                const std::string& domain) {
    logger::Info("Looking for DNS SRV record for: [service: " + escapeControls(service) + ", protocol: " + protocol +
                 ", domain: " + escapeControls(domain) + "]");
    upToDate_ = true;

    Result<std::vector<SRV>> records = lookup_(service, protocol, domain);
    if (!records) {
        logger::Error("Error when looking for DNS SRV record: " + records.error().message());
        // A failed lookup leaves nothing to reuse, so the next freshness check must lead to
        // another attempt.
        upToDate_ = false;
        return records;
    }

    std::string report;
    std::uint32_t lowestTtl = 0;
    for (const SRV& record : *records) {
        report += escapeControls(record.Target) + ": priority: " + std::to_string(record.Priority) +
                  ", weight: " + std::to_string(record.Weight) + ", TTL: " + std::to_string(record.TTL) + ", ";
        // TTLs of 300, 60 and 120 seconds give 60: the whole answer expires with its
        // shortest-lived record.
        if (lowestTtl == 0 || record.TTL < lowestTtl) lowestTtl = record.TTL;
    }
    // An answer without records keeps the TTL at 0 and expires at once, because the freshness
    // check needs the clock to be strictly before this value.
    freshUntil_ = (clock_.now() + std::chrono::seconds(lowestTtl)).time_since_epoch().count();

    while (!report.empty() && (report.back() == ',' || report.back() == ' ')) report.pop_back();
    logger::Info("Retrieved DNS SRV records: " + report);
    return records;
}

}  // namespace qo::dns
