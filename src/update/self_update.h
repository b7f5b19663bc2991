// What the agent does about an update at service start: installs the new
// updater program that an update package brought, once its signature is
// checked, and removes what the update left behind (the previous service
// program kept as a backup, and the update directory).
#pragma once

#include "common/file_system.h"
#include "common/result.h"
#include "config/paths.h"
#include "pe/pe.h"

namespace qo::update {

// The update files as the start-up maintenance and the update handling
// reach them.
class UpdateFiles {
public:
    virtual ~UpdateFiles() = default;

    // No error when there is no new updater or it was installed.
    virtual Outcome UpdateUpdaterBinary() = 0;
    virtual Outcome CleanupUpdateFiles() = 0;
};

class SelfUpdate final : public UpdateFiles {
public:
    SelfUpdate(config::ProgramPaths& paths, pe::SignedFileVerifier& verifier, FileOperations& files)
        : paths_(paths), verifier_(verifier), files_(files) {}

    Outcome UpdateUpdaterBinary() override;
    Outcome CleanupUpdateFiles() override;

private:
    config::ProgramPaths& paths_;
    pe::SignedFileVerifier& verifier_;
    FileOperations& files_;
};

}  // namespace qo::update
