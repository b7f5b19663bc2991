// An extraction target that keeps what would be written, in order, and
// fails where a test asks it to.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ziputils/extract_target.h"

namespace qo::ziputils::testing {

// What a test can inspect of one created file; it outlives the writer that filled it.
struct RecordedFile {
    std::string content{};
    bool readOnly = false;
    bool closed = false;
};

// Writers refer back to this object and to their entry in files, so it must outlive them.
class RecordingTarget : public ExtractTarget {
public:
    Outcome createDirectories(const std::string& path) override {
        // Logged before the failure check, so refused calls appear in the log too.
        log.push_back("mkdir " + path);
        if (failDirectories.count(path) != 0) return Error("Access is denied.");
        return {};
    }

    Result<std::unique_ptr<FileWriter>> createFile(const std::string& path, bool readOnly) override {
        log.push_back("create " + path);
        if (failFiles.count(path) != 0) return Error("Access is denied.");
        // Creating a path again starts it afresh, empty and open. Map references survive later
        // insertions, so several writers can be open at once.
        files[path] = RecordedFile{.readOnly = readOnly};
        return std::unique_ptr<FileWriter>(std::make_unique<Writer>(*this, files[path]));
    }

    std::vector<std::string> log{};
    std::map<std::string, RecordedFile> files;
    std::set<std::string> failDirectories;
    std::set<std::string> failFiles;
    // Writes fail once this many bytes have been taken in all.
    std::size_t diskSpace = SIZE_MAX;
    std::size_t written = 0;

private:
    class Writer : public FileWriter {
    public:
        Writer(RecordingTarget& target, RecordedFile& file) : target_(target), file_(file) {}
        Outcome write(std::string_view data) override {
            if (file_.closed) return Error("write after close");
            // Subtracting avoids the overflow that adding could cause near SIZE_MAX; it relies on
            // written never exceeding diskSpace. With 10 bytes of space and 6 written, 4 more fit,
            // while 5 are refused whole and nothing is appended.
            if (data.size() > target_.diskSpace - target_.written) return Error("There is not enough space on the disk.");
            target_.written += data.size();
            file_.content.append(data);
            return {};
        }
        Outcome close() override {
            file_.closed = true;
            return {};
        }

    private:
        RecordingTarget& target_;
        RecordedFile& file_;
    };
};

}  // namespace qo::ziputils::testing
