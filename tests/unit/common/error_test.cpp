#include "common/error.h"

#include <gtest/gtest.h>

#include "common/result.h"

namespace qo {
namespace {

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

TEST(Result, VoidResultIsSuccessByDefault) {
    Status fine;
    Status failed = Error("broken");
    EXPECT_TRUE(fine.ok());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "broken");
}

}  // namespace
}  // namespace qo
