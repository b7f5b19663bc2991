/*
 * Makes a fresh private directory for the update archive and names the zip file inside it. The
 * order is parent directory, random name, creation; a failure at one step returns before the next,
 * and GetAgentUpdateZipPath() adds its context.
 */
#include <array>
#include <cstdint>
#include <string>

#include "common/private_directory_win.h"
#include "common/random_bytes.h"
#include "common/temp_dir.h"
#include "common/wide.h"
#include "config/path_text.h"
#include "config/paths.h"
#include "config/product.h"

namespace qo::config {
namespace {

constexpr size_t kRandomNameBytes = 16;

Result<std::string> randomName() {
    std::array<std::uint8_t, kRandomNameBytes> bytes{};
    // A failed fill returns here, so no name is made from the zeroed array.
    QO_TRY(fillRandomBytes(bytes));
    constexpr char kHexDigits[] = "0123456789abcdef";
    std::string name = "qo-update-";
    for (const std::uint8_t byte : bytes) {
        // High half first: 0xA7 becomes "a7", so 16 bytes add 32 digits.
        name += kHexDigits[byte >> 4];
        name += kHexDigits[byte & 0x0F];
    }
    return name;
}

Result<std::string> makeTempDir() {
    Result<std::string> parent = temporaryDirectory();
    if (!parent) return parent;
    Result<std::string> name = randomName();
    if (!name) return name;
    std::string dir = joinPath({*parent, *name});
    // Fails on an existing entry, so the directory is new and its rights are ours.
    QO_TRY(createPrivateDirectory(toWide(dir)));
    return dir;
}

}  // namespace

Result<std::string> GetAgentUpdateZipPath() {
    QO_ASSIGN_OR_WRAP(std::string dir, makeTempDir(), "Error creating temp dir");
    return joinPath({dir, kUpdateZipName});
}

}  // namespace qo::config
