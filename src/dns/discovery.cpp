/*
 * Keeps a list of healthy servers from SRV records and hands out their targets in rotation.
 * refresh() retrieves, checks and orders the records and then replaces the list; choose() picks
 * from it and counts the pick. mutex_ guards the list, the kept errors and the draws from random_.
 * It is not held during retrieval and health checks, so choose() need not wait for them.
 */
#include "dns/discovery.h"

#include <algorithm>
#include <utility>

namespace qo::dns {
namespace {

// DNS says "no such service here" with the root as target (RFC 2782).
bool offersService(const SRV& record) { return !record.Target.empty() && record.Target != "."; }

// Compares running totals with a draw: for weights 0, 10 and 30, a draw of 0 picks the first item,
// 1 to 10 the second, 11 to 40 the third. The list must not be empty, or size() - 1 wraps around.
template <class Item, class WeightOf>
std::size_t weightedPick(const std::vector<Item>& items, WeightOf weightOf, RandomSource& random) {
    std::uint64_t sum = 0;
    for (const Item& item : items) sum += weightOf(item);
    const std::uint64_t draw = random.uniform(sum);
    std::uint64_t running = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        running += weightOf(items[i]);
        if (running >= draw) return i;
    }
    return items.size() - 1;
}

}  // namespace

Discovery::Discovery(std::string service, std::string protocol, std::string name, Retriever retriever,
                     HealthCheck healthCheck, std::shared_ptr<RandomSource> random)
    : service_(std::move(service)),
      protocol_(std::move(protocol)),
      name_(std::move(name)),
      retriever_(std::move(retriever)),
      healthCheck_(std::move(healthCheck)),
      random_(std::move(random)) {}

Outcome Discovery::refresh() {
    Result<std::vector<SRV>> retrieved = retriever_(service_, protocol_, name_);
    if (!retrieved) return std::move(retrieved).error();

    std::vector<SRV> healthy;
    std::vector<Error> failures;
    for (SRV& record : *retrieved) {
        if (!offersService(record)) continue;
        Outcome health = healthCheck_(record.Target, record.Port, protocol_);
        if (health) {
            healthy.push_back(std::move(record));
        } else {
            failures.push_back(std::move(health).error());
        }
    }

    std::lock_guard lock(mutex_);
    // Replaces the list even when no target passed, and choose() then returns nothing. The counts
    // start at 0 again.
    servers_ = orderByPriorityAndWeight(std::move(healthy));
    for (Error& failure : failures) errors_.push_back(std::move(failure));
    return {};
}

std::vector<Error> Discovery::takeErrors() {
    std::lock_guard lock(mutex_);
    return std::exchange(errors_, {});
}

// RFC 2782: ascending priority; within one priority a weighted random order
// in which zero-weight records start out first.
std::vector<Discovery::Server> Discovery::orderByPriorityAndWeight(std::vector<SRV> records) {
    std::stable_sort(records.begin(), records.end(), [](const SRV& a, const SRV& b) {
        if (a.Priority != b.Priority) return a.Priority < b.Priority;
        return a.Weight == 0 && b.Weight != 0;
    });
    std::vector<Server> ordered;
    auto groupBegin = records.begin();
    while (groupBegin != records.end()) {
        auto groupEnd = std::find_if(groupBegin, records.end(),
                                     [&](const SRV& r) { return r.Priority != groupBegin->Priority; });
        std::vector<SRV> group(std::make_move_iterator(groupBegin), std::make_move_iterator(groupEnd));
        while (!group.empty()) {
            // Drawn without putting back: each round weighs what is left of the group, and the
            // record is moved out before its slot is erased.
            const std::size_t pick = weightedPick(group, [](const SRV& r) { return r.Weight; }, *random_);
            ordered.push_back(Server{std::move(group[pick]), 0});
            group.erase(group.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        groupBegin = groupEnd;
    }
    return ordered;
}

std::optional<std::string> Discovery::choose() {
    std::lock_guard lock(mutex_);
    if (servers_.empty()) return std::nullopt;

    const auto least = std::min_element(servers_.begin(), servers_.end(),
                                        [](const Server& a, const Server& b) { return a.chosen < b.chosen; })
                           ->chosen;
    std::vector<Server*> taken;
    // servers_ is in priority order, so the first server with the lowest count fixes the priority.
    // With A and B at priority 10 and C at 20, the first two calls give A and B in drawn order,
    // the third gives C, the fourth A or B again.
    for (Server& server : servers_) {
        if (server.chosen > least) continue;
        if (!taken.empty() && server.record.Priority != taken.front()->record.Priority) break;
        taken.push_back(&server);
    }
    Server& chosen = *taken[weightedPick(taken, [](const Server* s) { return s->record.Weight; }, *random_)];
    ++chosen.chosen;
    return chosen.record.Target;
}

}  // namespace qo::dns
