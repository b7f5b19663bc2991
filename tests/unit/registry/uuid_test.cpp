#include "registry/uuid.h"

#include <gtest/gtest.h>

namespace qo::registry {
namespace {

TEST(FormatUuidV4, CanonicalLowerCaseWithVersionAndVariantBits) {
    using Bytes = std::array<unsigned char, 16>;
    const std::pair<Bytes, std::string> cases[] = {
        {Bytes{}, "00000000-0000-4000-8000-000000000000"},
        {Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "ffffffff-ffff-4fff-bfff-ffffffffffff"},
        {Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
         "01234567-89ab-4def-8123-456789abcdef"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(formatUuidV4(bytes), text);
}

}  // namespace
}  // namespace qo::registry
