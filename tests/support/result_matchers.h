// gtest matchers for Result, Outcome and Error values: say what is expected
// of a result and let the failure message show the error it held.
//
//   EXPECT_THAT(store.saveAssignedID("a1"), IsOk());
//   EXPECT_THAT(result, HasKind<KeyDoesNotExistError>());
//   EXPECT_THAT(result, HasMessage("Could not save: Access is denied."));
//   EXPECT_THAT(result, HasMessage(StartsWith("Could not perform a request: ")));
#pragma once

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <typeinfo>

#include "common/error.h"
#include "common/result.h"

namespace qo::testing {

inline const Error* errorOf(const Error& error) { return &error; }

template <class T>
const Error* errorOf(const Result<T>& result) {
    return result.ok() ? nullptr : &result.error();
}

// The message, and each cause whose message it does not already hold: a kind
// with a message of its own keeps why it happened only in its cause.
inline std::string described(const Error& error) {
    std::string text = "holds the error \"" + error.message() + "\"";
    for (const Error* cause = error.cause(); cause != nullptr; cause = cause->cause()) {
        if (error.message().find(cause->message()) == std::string::npos) {
            text += ", caused by \"" + cause->message() + "\"";
        }
    }
    return text;
}

MATCHER(IsOk, negation ? "holds an error" : "is ok") {
    const Error* error = errorOf(arg);
    if (error != nullptr) *result_listener << described(*error);
    return error == nullptr;
}

// A result that holds a value, and one that `matcher` accepts.
MATCHER_P(HoldsValue, matcher, negation ? "holds an error or another value" : "holds a value that matches") {
    if (!arg.ok()) {
        *result_listener << described(arg.error());
        return false;
    }
    return ::testing::ExplainMatchResult(matcher, *arg, result_listener);
}

MATCHER_P(HasMessage, message,
          std::string(negation ? "is ok or has an error message that " : "has an error message that ") +
              ::testing::DescribeMatcher<std::string>(message)) {
    const Error* error = errorOf(arg);
    if (error == nullptr) {
        *result_listener << "is ok";
        return false;
    }
    *result_listener << "whose message is \"" << error->message() << "\"";
    return ::testing::Matches(::testing::SafeMatcherCast<const std::string&>(message))(error->message());
}

// An error whose chain holds an error of `Kind`.
template <class Kind>
class HasKindMatcher {
public:
    template <class Value>
    bool MatchAndExplain(const Value& value, ::testing::MatchResultListener* listener) const {
        const Error* error = errorOf(value);
        if (error == nullptr) {
            *listener << "is ok";
            return false;
        }
        *listener << described(*error);
        return error->is<Kind>();
    }
    void DescribeTo(std::ostream* os) const { *os << "holds an error of kind " << typeid(Kind).name(); }
    void DescribeNegationTo(std::ostream* os) const { *os << "holds no error of kind " << typeid(Kind).name(); }
};

template <class Kind>
::testing::PolymorphicMatcher<HasKindMatcher<Kind>> HasKind() {
    return ::testing::MakePolymorphicMatcher(HasKindMatcher<Kind>());
}

// An error whose chain holds the system's error `code`.
MATCHER_P(HoldsSystemError, code, "holds the system error " + std::to_string(code)) {
    const Error* error = errorOf(arg);
    if (error == nullptr) {
        *result_listener << "is ok";
        return false;
    }
    *result_listener << described(*error);
    return holdsSystemError(*error, static_cast<unsigned long>(code));
}

}  // namespace qo::testing
