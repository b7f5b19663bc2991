// Files played by the test: a map of paths to what each holds, with the
// failures the test sets. Deletes, moves and tree removals are recorded, as
// "delete <path>", "move <from> -> <to>" and "remove tree <path>".
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/file_system.h"

namespace qo::testing {

class FakeFiles : public FileOperations {
public:
    explicit FakeFiles(std::vector<std::string>& journal) : journal_(journal) {}
    FakeFiles() : FakeFiles(calls) {}

    bool isAbsent(const std::string& path) override { return !files.contains(path) && !unreadable.contains(path); }

    Outcome deleteFile(const std::string& path) override {
        journal_.push_back("delete " + path);
        if (const auto failure = deleteFailures.find(path); failure != deleteFailures.end()) {
            return Error(failure->second);
        }
        if (files.erase(path) == 0) return Error("The system cannot find the file specified.");
        return {};
    }

    Outcome moveFileReplacing(const std::string& from, const std::string& to) override {
        journal_.push_back("move " + from + " -> " + to);
        if (const auto inUse = movesInUse.find(from); inUse != movesInUse.end() && inUse->second > 0) {
            --inUse->second;
            return Error("The process cannot access the file because it is being used by another process.");
        }
        if (const auto failure = moveFailures.find(from); failure != moveFailures.end()) {
            return Error(failure->second);
        }
        if (!moveFailure.empty()) return Error(moveFailure);
        const auto source = files.find(from);
        if (source == files.end()) return Error("The system cannot find the file specified.");
        files[to] = source->second;
        files.erase(source);
        return {};
    }

    // Everything below `path` with the Windows separator goes.
    Outcome removeTree(const std::string& path) override {
        journal_.push_back("remove tree " + path);
        if (!removeTreeFailure.empty()) return Error(removeTreeFailure);
        std::erase_if(files, [&](const auto& file) { return file.first.rfind(path + "\\", 0) == 0; });
        return {};
    }

    std::vector<std::string> calls;
    std::map<std::string, std::string> files;  // path -> what it holds
    std::set<std::string> unreadable;          // the system answers with an error, not "not found"
    std::map<std::string, std::string> deleteFailures;
    std::map<std::string, std::string> moveFailures;  // by the path moved
    // By the path moved: how many more moves fail as with a file in use.
    std::map<std::string, int> movesInUse;
    // Every move fails with it.
    std::string moveFailure;
    std::string removeTreeFailure;

protected:
    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
