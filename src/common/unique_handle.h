// One RAII owner for every kind of handle: a traits type says how a handle of
// that kind is closed and which values own nothing, so that handles whose
// failure value is INVALID_HANDLE_VALUE are owned like the null-invalid ones.
// The Windows aliases are declared once, in common/win_handles.h.
#pragma once

#include <utility>

namespace qo {

// Traits of a handle type whose single "no handle" value is `Invalid`.
template <class H, auto Close, H Invalid = H{}>
struct HandleTraits {
    using Handle = H;
    static constexpr H invalid() { return Invalid; }
    static bool isValid(H handle) { return handle != Invalid; }
    static void close(H handle) { Close(handle); }
};

template <class Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const { return handle_; }
    explicit operator bool() const { return Traits::isValid(handle_); }

    // For out-parameters: closes what is held and hands out the slot.
    Handle* put() {
        reset();
        return &handle_;
    }

    Handle release() { return std::exchange(handle_, Traits::invalid()); }

    void reset(Handle handle = Traits::invalid()) {
        const Handle old = std::exchange(handle_, handle);
        if (Traits::isValid(old)) Traits::close(old);
    }

private:
    Handle handle_ = Traits::invalid();
};

}  // namespace qo
