/*
 * Fills a buffer from the system's random generator through a function looked up in bcrypt.dll at
 * the first call. The outcome of that lookup, success or failure, is kept for the life of the
 * process.
 */
#include <windows.h>
#include <bcrypt.h>

#include <cstdio>

#include "common/random_bytes.h"
#include "common/system_library.h"

namespace qo {
namespace {

using BCryptGenRandomFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);

// The library stays beside the pointer because the function is callable only while the DLL is
// loaded.
struct Bcrypt {
    SystemLibrary library;
    BCryptGenRandomFn genRandom;
};

Result<Bcrypt> bindBcrypt() {
    QO_ASSIGN_OR_RETURN(SystemLibrary library, SystemLibrary::load("bcrypt.dll"));
    QO_ASSIGN_OR_RETURN(const BCryptGenRandomFn genRandom, library.function<BCryptGenRandomFn>("BCryptGenRandom"));
    return Bcrypt{std::move(library), genRandom};
}

}  // namespace

Outcome fillRandomBytes(std::span<unsigned char> bytes) {
    // Initialized once even when threads arrive together; after a failed binding, later calls
    // return the same error without another try.
    static const Result<Bcrypt> bcrypt = bindBcrypt();
    if (!bcrypt) return bcrypt.error();
    const NTSTATUS status =
        bcrypt->genRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
        char text[64];
        std::snprintf(text, sizeof text, "BCryptGenRandom failed with status 0x%08lX",
                      static_cast<unsigned long>(status));
        return Error(text);
    }
    return {};
}

}  // namespace qo
