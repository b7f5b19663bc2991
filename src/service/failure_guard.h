// The failure guard: a failure that nothing else handled (an exception that
// escaped) ends the process at once with status 1, after "Panicking - error:
// %s" at debug level. Nothing is reported to the service control manager
// first. Every task of the service runs its work under it, so no exception
// leaves a task or a callback of the dispatcher.
#pragma once

#include <exception>
#include <utility>

namespace qo::service {

[[noreturn]] void panic(const char* description) noexcept;

template <class Work>
void guarded(Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
    } catch (const std::exception& failure) {
        panic(failure.what());
    } catch (...) {
        panic("unknown exception");
    }
}

}  // namespace qo::service
