// The updater's lock played by the test: held by an updater for as many
// tries as it says, then taken; each try, and each release, goes into the
// journal as "take updater lock" (with "(held by an updater)" when it was
// not had) and "release updater lock".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/updater_locks.h"

namespace qo::testing {

class FakeUpdaterLocks final : public update::UpdaterLocks {
public:
    explicit FakeUpdaterLocks(std::vector<std::string>& journal) : journal_(journal) {}

    Result<std::unique_ptr<update::HeldUpdaterLock>> tryTake() override {
        if (failure) {
            journal_.push_back("take updater lock (failed)");
            return *failure;
        }
        if (triesHeldByAnUpdater > 0) {
            --triesHeldByAnUpdater;
            journal_.push_back("take updater lock (held by an updater)");
            return std::unique_ptr<update::HeldUpdaterLock>();
        }
        journal_.push_back("take updater lock");
        return std::unique_ptr<update::HeldUpdaterLock>(std::make_unique<Held>(journal_));
    }

    // Tries still refused; a large number for an updater that never lets go.
    int triesHeldByAnUpdater = 0;
    std::optional<Error> failure;

private:
    class Held final : public update::HeldUpdaterLock {
    public:
        explicit Held(std::vector<std::string>& journal) : journal_(journal) {}
        ~Held() override { journal_.push_back("release updater lock"); }

    private:
        std::vector<std::string>& journal_;
    };

    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
