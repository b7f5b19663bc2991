// The PE image reader and the certificate table entry it leads to, as the
// signature check reads them from an executable of an update package.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "pe/certificate_entry.h"
#include "pe/pe_image.h"
#include "unit/pe/memory_bytes.h"

using qo::fuzz::check;

// Reads the input as a PE image and follows a non-zero certificate table offset to its entry,
// whose bounds and content must agree with the raw input. An input refused at either step skips
// those checks, but the reads recorded on the way are checked regardless.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qo::pe::testing::MemoryBytes file(std::vector<std::uint8_t>(data, data + size));
    const auto image = qo::pe::readPeImage(file);
    if (image && image->certificateTableOffset != 0) {
        const std::uint32_t offset = image->certificateTableOffset;
        const auto entry = qo::pe::resolveCertDER(file, offset);
        if (entry) {
            check(entry->length >= 8, "an entry is at least its header");
            // Added in 64 bits: a 32-bit sum of offset 0xFFFFFFF8 and length 16 would wrap to 8
            // and pass.
            check(std::uint64_t{offset} + entry->length <= size, "an entry lies inside the file");
            check(entry->content.size() == entry->length - 8u, "the content is the entry without its header");
            // Stays inside the input only because the checks above abort first on a bad length.
            check(std::equal(entry->content.begin(), entry->content.end(), data + offset + 8),
                  "the content is the file's bytes after the header");
        }
    }
    for (const auto& read : file.reads()) {
        // Subtracting after the offset test cannot wrap: with size 100, a read at 96 may take 4
        // bytes at most.
        check(read.offset <= size && read.length <= size - read.offset, "nothing is read past the end of the file");
    }
    return 0;
}
