// An unbuffered channel: a send waits until a receiver has taken the value.
// Every wait goes through the channel's clock.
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
    explicit Channel(Clock& clock = systemClock()) : clock_(clock) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Blocks until a receiver has taken `value`.
    void send(T value) {
        std::unique_lock lock(mutex_);
        while (slot_.has_value()) clock_.waitUntil(changed_, lock, kNoDeadline);
        slot_.emplace(std::move(value));
        const std::uint64_t ticket = ++offered_;
        changed_.notify_all();
        while (taken_ < ticket) clock_.waitUntil(changed_, lock, kNoDeadline);
    }

    T receive() {
        std::unique_lock lock(mutex_);
        while (!slot_.has_value()) clock_.waitUntil(changed_, lock, kNoDeadline);
        return takeLocked();
    }

    std::optional<T> tryReceive() {
        std::lock_guard lock(mutex_);
        if (!slot_.has_value()) return std::nullopt;
        return takeLocked();
    }

    // Takes the waiting value only when `wanted` holds for it; never waits.
    template <class Predicate>
    std::optional<T> tryReceiveIf(Predicate wanted) {
        std::lock_guard lock(mutex_);
        if (!slot_.has_value() || !wanted(std::as_const(*slot_))) return std::nullopt;
        return takeLocked();
    }

    // A value, or nothing once the clock has reached `deadline`.
    std::optional<T> receiveUntil(Instant deadline) {
        std::unique_lock lock(mutex_);
        while (!slot_.has_value()) {
            if (clock_.now() >= deadline) return std::nullopt;
            clock_.waitUntil(changed_, lock, deadline);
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

    Clock& clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<T> slot_;
    std::uint64_t offered_ = 0;
    std::uint64_t taken_ = 0;
};

}  // namespace qo
