/*
 * Forwards each operation of the interface to the free function of the same name, through one
 * shared object that holds no state.
 */
#include "common/file_system.h"

namespace qo {
namespace {

class SystemFileOperations final : public FileOperations {
public:
    // The qo:: is needed: unqualified, the name would find this member and call itself.
    bool isAbsent(const std::string& path) override { return qo::isAbsent(path); }
    Outcome deleteFile(const std::string& path) override { return qo::deleteFile(path); }
    Outcome moveFileReplacing(const std::string& from, const std::string& to) override {
        return qo::moveFileReplacing(from, to);
    }
    Outcome removeTree(const std::string& path) override { return qo::removeTree(path); }
};

}  // namespace

FileOperations& systemFileOperations() {
    static FileOperations& files = *new SystemFileOperations;
    return files;
}

}  // namespace qo
