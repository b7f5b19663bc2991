// The update files as the agent sees them: the signatures of an unpacked
// package's programs, checked before the updater is started; and at service
// start, the new updater program that the package brought, installed once
// its signature is checked, and what the update left behind (the previous
// service program kept as a backup, and the update directory) removed.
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

    // The unpacked service program, and the unpacked updater when the
    // package has one, pass the signature check.
    virtual Outcome CheckUnpackedPrograms() = 0;
    // No error when there is no new updater or it was installed.
    virtual Outcome UpdateUpdaterBinary() = 0;
    virtual Outcome CleanupUpdateFiles() = 0;
};

class SelfUpdate final : public UpdateFiles {
public:
    SelfUpdate(config::ProgramPaths& paths, pe::SignedFileVerifier& verifier, FileOperations& files)
        : paths_(paths), verifier_(verifier), files_(files) {}

    Outcome CheckUnpackedPrograms() override;
    Outcome UpdateUpdaterBinary() override;
    Outcome CleanupUpdateFiles() override;

private:
    config::ProgramPaths& paths_;
    pe::SignedFileVerifier& verifier_;
    FileOperations& files_;
};

}  // namespace qo::update
