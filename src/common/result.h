// Result<T>: a value or an Error, in the spirit of std::expected (which the
// C++20 toolchain of the Windows build does not offer).
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/error.h"

namespace qo {

template <class T>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<std::decay_t<T>, Error>, "Result<Error> is ambiguous");

public:
    template <class U = T,
              std::enable_if_t<std::is_convertible_v<U&&, T> && !std::is_same_v<std::decay_t<U>, Error> &&
                                   !std::is_same_v<std::decay_t<U>, Result>,
                               int> = 0>
    Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& {
        assert(!ok());
        return std::get<1>(state_);
    }
    Error&& error() && {
        assert(!ok());
        return std::get<1>(std::move(state_));
    }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    const Error& error() const& {
        assert(!ok());
        return *error_;
    }
    Error&& error() && {
        assert(!ok());
        return std::move(*error_);
    }

private:
    std::optional<Error> error_;
};

// What an operation that yields nothing but success or an error returns.
using Outcome = Result<void>;

}  // namespace qo

#define QO_RESULT_CONCAT_INNER(a, b) a##b
#define QO_RESULT_CONCAT(a, b) QO_RESULT_CONCAT_INNER(a, b)

// Returns the error of `expr` (a Result of any type) from the enclosing
// function, which must return a Result.
#define QO_TRY(expr)                                                           \
    do {                                                                       \
        auto&& qo_try_result_ = (expr);                                        \
        if (!qo_try_result_) return std::move(qo_try_result_).error();         \
    } while (false)

// `lhs` (a declaration or an lvalue) takes the value of `expr`, a Result; an
// error is returned from the enclosing function instead.
#define QO_ASSIGN_OR_RETURN(lhs, expr) \
    QO_ASSIGN_OR_RETURN_IMPL(QO_RESULT_CONCAT(qo_assign_result_, __LINE__), lhs, expr)
#define QO_ASSIGN_OR_RETURN_IMPL(result, lhs, expr) \
    auto result = (expr);                           \
    if (!result) return std::move(result).error(); \
    lhs = std::move(result).value()

// QO_TRY that passes the error on wrapped in `context` ("context: message",
// kind kept). `context` converts to std::string_view and is evaluated only
// on failure.
#define QO_TRY_WRAP(expr, context)                                                                   \
    do {                                                                                             \
        auto&& qo_try_result_ = (expr);                                                              \
        if (!qo_try_result_) return ::qo::Error::wrap((context), std::move(qo_try_result_).error()); \
    } while (false)

// QO_ASSIGN_OR_RETURN that passes the error on wrapped in `context`, as
// QO_TRY_WRAP does.
#define QO_ASSIGN_OR_WRAP(lhs, expr, context) \
    QO_ASSIGN_OR_WRAP_IMPL(QO_RESULT_CONCAT(qo_assign_result_, __LINE__), lhs, expr, context)
#define QO_ASSIGN_OR_WRAP_IMPL(result, lhs, expr, context)                        \
    auto result = (expr);                                                         \
    if (!result) return ::qo::Error::wrap((context), std::move(result).error()); \
    lhs = std::move(result).value()
