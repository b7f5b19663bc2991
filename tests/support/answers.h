// What a fake answers a call: the answers queued for the next calls, one
// each, then the standing answer for every call after them.
#pragma once

#include <deque>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace qo::testing {

template <class T>
class Answers {
public:
    Answers()
        requires std::is_default_constructible_v<T>
    = default;
    Answers(T standing) : standing_(std::move(standing)) {}

    // A new standing answer; the queued ones still come first.
    Answers& operator=(T standing) {
        standing_ = std::move(standing);
        return *this;
    }

    void queue(std::initializer_list<T> answers) { queued_.insert(queued_.end(), answers.begin(), answers.end()); }
    void clearQueue() { queued_.clear(); }

    T next() {
        if (queued_.empty()) return standing_;
        T answer = std::move(queued_.front());
        queued_.pop_front();
        return answer;
    }

private:
    T standing_{};
    std::deque<T> queued_;
};

}  // namespace qo::testing
