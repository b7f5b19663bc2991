/*
 * Exercises errors and the results that carry them, from construction through propagation to the
 * matchers other tests rely on. Errors form a chain through their causes, and a kind attached at
 * the bottom must stay findable from the top. The small functions in the middle each use one
 * propagation macro on the same source, parsed, so that the tests can compare passing an error on
 * as it is with wrapping it. ContextCount is shared by reference between a test and those
 * functions to show when the context text is evaluated.
 */
#include "common/error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/result.h"
#include "support/result_matchers.h"

namespace qo {
namespace {

using ::testing::Not;
using ::testing::StartsWith;
using testing::HasKind;
using testing::HasMessage;
using testing::HoldsSystemError;
using testing::IsOk;

// Carries a value, so that a test can tell the original kind object was found again and not merely
// its type.
struct NotFound : ErrorKind {
    explicit NotFound(std::string valueName) : name(std::move(valueName)) {}
    std::string name;
};
struct Timeout : ErrorKind {};

TEST(Error, WrappingPrefixesTheContextAndKeepsTheCause) {
    const Error cause("disk full");
    const Error wrapped = Error::wrap("Could not save", cause);
    EXPECT_EQ(wrapped.message(), "Could not save: disk full");
    ASSERT_NE(wrapped.cause(), nullptr);
    EXPECT_EQ(wrapped.cause()->message(), "disk full");
}

TEST(Error, KindIsFoundThroughEveryLayerOfWrapping) {
    const Error kinded = Error::of(NotFound("uuid"), "Windows registry key [uuid] does not exist");
    // The kind sits two causes below the outermost error, so is and as have to walk down the chain
    // to reach it.
    const Error twice = Error::wrap("outer", Error::wrap("inner", kinded));

    EXPECT_EQ(twice.message(), "outer: inner: Windows registry key [uuid] does not exist");
    ASSERT_TRUE(twice.is<NotFound>());
    EXPECT_EQ(twice.as<NotFound>()->name, "uuid");
    EXPECT_FALSE(twice.is<Timeout>());
}

TEST(Error, PlainErrorHasNoKind) {
    EXPECT_FALSE(Error("x").is<NotFound>());
    EXPECT_EQ(Error("x").cause(), nullptr);
}

TEST(Error, KindWithACauseKeepsItsOwnMessageAndTheCausesSystemCode) {
    // Unlike wrap, which joins the two messages with a colon, of keeps its own message and leaves
    // the cause's text out of it.
    const Error error = Error::of(NotFound("uuid"), "Windows registry key [uuid] does not exist",
                                  Error::of(SystemError(5), "Access is denied."));

    EXPECT_EQ(error.message(), "Windows registry key [uuid] does not exist");
    EXPECT_EQ(error.as<NotFound>()->name, "uuid");
    // Code 5 is held by the cause alone, since the outer kind is NotFound. The search therefore
    // cannot stop at the first kind it meets.
    EXPECT_TRUE(holdsSystemError(error, 5));
    EXPECT_FALSE(holdsSystemError(error, 2));
    EXPECT_TRUE(holdsSystemError(Error::wrap("outer", error), 5));
}

TEST(Error, SystemCodeIsFoundBelowAnotherSystemError) {
    const Error error = Error::of(SystemError(12002), "The operation timed out",
                                  Error::of(SystemError(122), "The data area passed to a system call is too small."));

    EXPECT_TRUE(holdsSystemError(error, 12002));
    EXPECT_TRUE(holdsSystemError(error, 122));
    // as gives the outermost match, 12002. The inner 122 is reached through holdsSystemError,
    // which looks past a SystemError with another code.
    EXPECT_EQ(error.as<SystemError>()->code, 12002u);
}

TEST(Result, HoldsValueOrError) {
    Result<int> good = 7;
    Result<int> bad = Error("nope");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "nope");

    Result<std::string> text = "literal";
    EXPECT_EQ(text.value(), "literal");
}

TEST(Result, OutcomeIsSuccessByDefault) {
    Outcome fine;
    Outcome failed = Error("broken");
    EXPECT_TRUE(fine.ok());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "broken");
}

// Source of both outcomes for the propagation tests: 41 on success, an error of kind Timeout on
// failure.
Result<int> parsed(bool ok) {
    if (!ok) return Error::of(Timeout(), "too slow");
    return 41;
}

Result<int> plusOne(bool ok) {
    QO_ASSIGN_OR_RETURN(const int value, parsed(ok));
    return value + 1;
}

Outcome checked(bool ok) {
    // The value 41 is dropped here; just success or failure matters, and success falls through to
    // the empty Outcome.
    QO_TRY(parsed(ok));
    return {};
}

TEST(Result, PropagationPassesTheErrorOnUnchangedAndTheValueThrough) {
    EXPECT_EQ(*plusOne(true), 42);
    EXPECT_THAT(plusOne(false), HasKind<Timeout>());
    EXPECT_THAT(plusOne(false), HasMessage("too slow"));
    EXPECT_THAT(checked(true), IsOk());
    EXPECT_THAT(checked(false), HasMessage("too slow"));
}

// Counts how often the context was built, to show it is built only on failure.
struct ContextCount {
    int built = 0;
    std::string operator()(const char* text) {
        ++built;
        return text;
    }
};

Result<int> plusOneWrapped(bool ok, ContextCount& context) {
    // The context argument is an expression with a side effect. It must be evaluated on the
    // failing path alone, or the count in the success test would not stay 0.
    QO_ASSIGN_OR_WRAP(const int value, parsed(ok), context("Could not parse"));
    return value + 1;
}

Outcome checkedWrapped(bool ok, ContextCount& context) {
    QO_TRY_WRAP(parsed(ok), context("Could not check"));
    return {};
}

TEST(Result, WrappingPropagationPassesTheValueThroughWithoutBuildingTheContext) {
    ContextCount context;
    EXPECT_EQ(*plusOneWrapped(true, context), 42);
    EXPECT_THAT(checkedWrapped(true, context), IsOk());
    EXPECT_EQ(context.built, 0);
}

TEST(Result, WrappingPropagationPrefixesTheContextAndKeepsTheKind) {
    ContextCount context;
    const Result<int> assigned = plusOneWrapped(false, context);
    EXPECT_THAT(assigned, HasMessage("Could not parse: too slow"));
    EXPECT_THAT(assigned, HasKind<Timeout>());
    const Outcome tried = checkedWrapped(false, context);
    EXPECT_THAT(tried, HasMessage("Could not check: too slow"));
    EXPECT_THAT(tried, HasKind<Timeout>());
    // Two failing calls build one context each, in the same counter.
    EXPECT_EQ(context.built, 2);
}

TEST(ResultMatchers, TellOkFromErrorsByKindMessageAndSystemCode) {
    const Result<int> good = 1;
    const Outcome bad = Error::wrap("Could not save", Error::of(SystemError(5), "Access is denied."));

    EXPECT_THAT(good, IsOk());
    EXPECT_THAT(bad, Not(IsOk()));
    EXPECT_THAT(bad, HasMessage("Could not save: Access is denied."));
    EXPECT_THAT(bad, HasMessage(StartsWith("Could not save: ")));
    // HasMessage given plain text compares the whole message, so the cause's part on its own does
    // not match.
    EXPECT_THAT(bad, Not(HasMessage("Access is denied.")));
    // A success has no message, so even the wildcard that accepts any text must not match it.
    EXPECT_THAT(good, Not(HasMessage(::testing::_)));
    EXPECT_THAT(bad, HasKind<SystemError>());
    EXPECT_THAT(bad, Not(HasKind<Timeout>()));
    EXPECT_THAT(good, Not(HasKind<SystemError>()));
    EXPECT_THAT(bad, HoldsSystemError(5));
    EXPECT_THAT(bad, Not(HoldsSystemError(2)));
    // The matcher takes a bare Error as well as the Outcome that holds it.
    EXPECT_THAT(bad.error(), HoldsSystemError(5));
}

}  // namespace
}  // namespace qo
