// Takes every error sent to an error queue on a task of its own, as the
// agent's error reporter does, so that senders never block; the messages
// are kept in the order they came. A sender is released when its error is
// taken, a moment before it is kept: tests wait for the count they expect.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/channel.h"
#include "common/error.h"

namespace qo::testing {

class ErrorCollector {
public:
    // The queue runs on the real clock: its waits are the collector's polls,
    // not protocol waits of the code under test.
    ErrorCollector() : reader_([this] { run(); }) {}
    ~ErrorCollector() {
        stop_ = true;
        reader_.join();
    }
    ErrorCollector(const ErrorCollector&) = delete;
    ErrorCollector& operator=(const ErrorCollector&) = delete;

    Channel<Error>& queue() { return queue_; }

    // Waits until at least `count` errors are kept; the real-time bound only
    // turns a missing error into a failure instead of a hang.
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
    void run() {
        while (!stop_) {
            auto error = queue_.receiveUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
            if (!error) continue;
            std::lock_guard lock(mutex_);
            messages_.push_back(error->message());
            errors_.push_back(std::move(*error));
            kept_.notify_all();
        }
    }

    Channel<Error> queue_;
    mutable std::mutex mutex_;
    std::condition_variable kept_;
    std::vector<std::string> messages_;
    std::vector<Error> errors_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

}  // namespace qo::testing
