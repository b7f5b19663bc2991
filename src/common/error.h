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
            if (auto kind = dynamic_cast<const Kind*>(e->kind_.get())) return kind;
        }
        return nullptr;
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

}  // namespace qo
