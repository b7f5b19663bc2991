// Keeps every error sent to it, in the order they came, as the agent's
// warnings are written: in the sender's thread, before the sender goes on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/error_sink.h"

namespace qo::testing {

class ErrorCollector final : public ErrorSink {
public:
    void send(Error error) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(error.message());
        errors_.push_back(std::move(error));
        kept_.notify_all();
    }

    ErrorSink& queue() { return *this; }

    // Waits until at least `count` errors are kept, for senders on tasks of
    // their own; the real-time bound only turns a missing error into a
    // failure instead of a hang.
    [[nodiscard]] bool awaitCount(std::size_t count) {
        std::unique_lock lock(mutex_);
        return kept_.wait_for(lock, std::chrono::seconds(10), [&] { return messages_.size() >= count; });
    }

    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

    std::vector<Error> errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable kept_;
    std::vector<std::string> messages_;
    std::vector<Error> errors_;
};

}  // namespace qo::testing
