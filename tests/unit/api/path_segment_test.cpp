/*
 * Checks that an id from outside is percent-encoded byte by byte, so that it can neither split a
 * URL path nor climb out of it.
 */
#include "api/path_segment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qo::api {
namespace {

TEST(PathSegment, OutsideTextStaysOneSegment) {
    struct Case {
        std::string id;
        std::string segment;
    };
    // Unreserved characters stay, except that "." and ".." alone are encoded, since a URL parser
    // would resolve them. Nothing is decoded first: %2F becomes %252F.
    const std::vector<Case> cases = {
        {"6f1c2a4e-0d3b-4c5f-9a8e-7b6d5c4b3a21", "6f1c2a4e-0d3b-4c5f-9a8e-7b6d5c4b3a21"},
        {"Az09-._~", "Az09-._~"},
        {"", ""},
        {"a/b", "a%2Fb"},
        {"../../admin", "..%2F..%2Fadmin"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"...", "..."},
        {".a", ".a"},
        {"a?b=1", "a%3Fb%3D1"},
        {"a#frag", "a%23frag"},
        {"100%", "100%25"},
        {"%2F", "%252F"},
        {"a b", "a%20b"},
        {"a+b", "a%2Bb"},
        {"a\\b", "a%5Cb"},
        {"a;b,c:d@e", "a%3Bb%2Cc%3Ad%40e"},
        {"\r\n", "%0D%0A"},
        {std::string("a\0b", 3), "a%00b"},
        {"\xC3\xA9", "%C3%A9"},
        {"\xFF", "%FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(pathSegment(c.id), c.segment) << c.id;
}

}  // namespace
}  // namespace qo::api
