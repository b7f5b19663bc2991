// The ZIP reader as the update's extraction uses it: end record, central
// directory, local headers, stored and deflated data, CRC-32 and the entry
// path rules, into a target that keeps files in memory. For every archive
// it unpacks, each written path must lie inside the destination, each file
// must hold what its central record declares, and the whole must keep to
// the extraction's bounds.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <zlib.h>

#include "common/byte_source.h"
#include "fuzz/fuzz_check.h"
#include "ziputils/entry_path.h"
#include "ziputils/extract_archive.h"
#include "ziputils/extract_target.h"
#include "ziputils/zip_archive.h"

namespace {

using qo::fuzz::check;

constexpr std::string_view kDestination = "C:\\Q\\update";

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Below the destination, through components that name neither the directory
// itself nor its parent, and with no drive, stream or share in them.
bool insideDestination(std::string_view path) {
    const std::string prefix = std::string(kDestination) + "\\";
    if (!path.starts_with(prefix) || path.size() == prefix.size()) return false;
    std::string_view rest = path.substr(prefix.size());
    while (true) {
        std::size_t end = 0;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        const std::string_view component = rest.substr(0, end);
        if (component.empty() || component == "." || component == ".." || component.find(':') != std::string_view::npos) {
            return false;
        }
        if (end == rest.size()) return true;
        rest.remove_prefix(end + 1);
    }
}

class MemoryTarget final : public qo::ziputils::ExtractTarget {
public:
    qo::Outcome createDirectories(const std::string& path) override {
        check(insideDestination(path) || path == kDestination, "a directory is made only inside the destination");
        return {};
    }

    qo::Result<std::unique_ptr<qo::ziputils::FileWriter>> createFile(const std::string& path, bool) override {
        check(insideDestination(path), "a file is written only inside the destination");
        files[path].clear();
        return std::unique_ptr<qo::ziputils::FileWriter>(std::make_unique<Writer>(files[path], written));
    }

    std::map<std::string, std::string> files;
    // In all files, those written over by a later entry of the same name too.
    std::uint64_t written = 0;

private:
    class Writer final : public qo::ziputils::FileWriter {
    public:
        Writer(std::string& content, std::uint64_t& written) : content_(content), written_(written) {}
        qo::Outcome write(std::string_view data) override {
            content_.append(data);
            written_ += data.size();
            return {};
        }
        qo::Outcome close() override { return {}; }

    private:
        std::string& content_;
        std::uint64_t& written_;
    };
};

std::uint32_t crcOf(const std::string& content) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const qo::MemoryByteSource source(bytes);
    MemoryTarget target;
    if (!qo::ziputils::extractArchive(source, std::string(kDestination), target)) return 0;

    auto archive = qo::ziputils::ZipArchive::open(source);
    check(archive.ok(), "an archive that was unpacked opens again");
    check(archive->entries().size() <= qo::ziputils::kMaxExtractEntries, "an unpacked archive keeps to the entry bound");
    check(target.written <= qo::ziputils::kMaxExtractBytes, "an unpacked archive keeps to the byte bound");
    // A later entry of the same name replaces an earlier one, as on disk.
    std::map<std::string, const qo::ziputils::ZipEntry*> lastEntryAt;
    for (const auto& entry : archive->entries()) {
        if (entry.isDirectory) continue;
        auto path = qo::ziputils::entryTarget(kDestination, entry.name);
        check(path.ok(), "every entry of an unpacked archive has a target");
        lastEntryAt[*path] = &entry;
    }
    check(lastEntryAt.size() == target.files.size(), "every file entry was written, and nothing else");
    for (const auto& [path, content] : target.files) {
        const auto found = lastEntryAt.find(path);
        check(found != lastEntryAt.end(), "every written file is an entry of the archive");
        check(content.size() == found->second->uncompressedSize, "a file holds its declared size");
        check(crcOf(content) == found->second->crc32, "a file holds its declared CRC-32");
    }
    return 0;
}
