// An unbuffered channel: a send waits until a receiver has taken the value.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "common/clock.h"

namespace qo {

template <class T>
class Channel {
public:
    Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Blocks until a receiver has taken `value`.
    void send(T value) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !slot_.has_value(); });
        slot_.emplace(std::move(value));
        const std::uint64_t ticket = ++offered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return taken_ >= ticket; });
    }

    T receive() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slot_.has_value(); });
        return takeLocked();
    }

    std::optional<T> tryReceive() {
        std::lock_guard lock(mutex_);
        if (!slot_.has_value()) return std::nullopt;
        return takeLocked();
    }

    // A value, or nothing once `clock` has reached `deadline`.
    std::optional<T> receiveUntil(Clock& clock, Instant deadline) {
        std::unique_lock lock(mutex_);
        while (!slot_.has_value()) {
            if (clock.now() >= deadline) return std::nullopt;
            clock.waitUntil(changed_, lock, deadline);
        }
        return takeLocked();
    }

private:
    T takeLocked() {
        T value = std::move(*slot_);
        slot_.reset();
        ++taken_;
        changed_.notify_all();
        return value;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<T> slot_;
    std::uint64_t offered_ = 0;
    std::uint64_t taken_ = 0;
};

}  // namespace qo
