// The error value every fallible operation returns: a message, an optional
// cause it wraps, and an optional kind that callers test for through the
// whole chain of causes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qo {

// Base of the error kinds that callers tell apart (KeyDoesNotExistError,
// ServiceDoesNotExistError, ...). A kind carries its own fields.
struct ErrorKind {
    virtual ~ErrorKind() = default;
};

class Error {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}

    // An error of a kind: the message is given, the kind is attached.
    template <class Kind>
    static Error of(Kind kind, std::string message) {
        Error error(std::move(message));
        error.kind_ = std::make_shared<const Kind>(std::move(kind));
        return error;
    }

    // An error of a kind that keeps what caused it: the message is the given
    // one alone, and the cause's kinds stay findable through as<Kind>().
    template <class Kind>
    static Error of(Kind kind, std::string message, Error cause) {
        Error error = of(std::move(kind), std::move(message));
        error.cause_ = std::make_shared<const Error>(std::move(cause));
        return error;
    }

    // "context: cause message", with the cause kept for is<Kind>()/as<Kind>().
    static Error wrap(std::string_view context, Error cause) {
        Error error(std::string(context) + ": " + cause.message_);
        error.cause_ = std::make_shared<const Error>(std::move(cause));
        return error;
    }

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }

    // The first error of this kind in the chain, starting with this one.
    template <class Kind>
    const Kind* as() const {
        for (const Error* e = this; e != nullptr; e = e->cause()) {
            if (const Kind* kind = e->kindAs<Kind>()) return kind;
        }
        return nullptr;
    }

    // This error's own kind, if it is of `Kind`; the chain is not searched.
    template <class Kind>
    const Kind* kindAs() const {
        return dynamic_cast<const Kind*>(kind_.get());
    }

    template <class Kind>
    bool is() const {
        return as<Kind>() != nullptr;
    }

private:
    std::string message_;
    std::shared_ptr<const Error> cause_;
    std::shared_ptr<const ErrorKind> kind_;
};

// A failure reported by the operating system, with its error code.
struct SystemError : ErrorKind {
    explicit SystemError(unsigned long errorCode) : code(errorCode) {}
    unsigned long code;
};

// Whether any error of the chain is the system's error `code`.
inline bool holdsSystemError(const Error& error, unsigned long code) {
    for (const Error* e = &error; e != nullptr; e = e->cause()) {
        if (const auto* system = e->kindAs<SystemError>(); system != nullptr && system->code == code) return true;
    }
    return false;
}

}  // namespace qo
