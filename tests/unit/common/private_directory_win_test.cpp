/*
 * Checks the access rights of private directories at two levels. The first test takes the security
 * descriptor apart in memory, where its exact entries can be compared. The others create
 * directories on disk and read the rights back, which shows what the system made of them.
 * Directories created with default rights serve as the contrast: they let Everyone in, and a
 * private one must not.
 */
#include "common/private_directory_win.h"

#include <windows.h>
#include <aclapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "common/windows_error.h"
#include "support/access_rights_win.h"
#include "support/result_matchers.h"
#include "support/scratch_dir.h"

namespace qo {
namespace {

using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::Eq;
using ::testing::Not;
using testing::HoldsSystemError;
using testing::IsOk;
using testing::kAdministratorsSid;
using testing::kEveryoneSid;
using testing::kSystemSid;
using testing::readBackRights;
using testing::ScratchDir;

std::vector<BYTE> wellKnownSid(WELL_KNOWN_SID_TYPE type) {
    // Starts at the largest size a SID can have. The call writes the real length into size, and
    // the buffer is then cut to it.
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid.data(), &size)) << lastSystemError().message();
    sid.resize(size);
    return sid;
}

// Read through the system's own accessors, so that the text means what it should.
TEST(PrivateDirectory, TheDescriptorLetsInSystemAndAdministratorsAloneAndInheritsNothing) {
    const Result<UniqueLocalMemory<void>> descriptor = privateDirectorySecurity();
    ASSERT_THAT(descriptor, IsOk());

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor->get(), &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "rights of the parent would be inherited";
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor->get(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl != nullptr) << "no DACL lets everyone in";

    // Entry i of the list is compared with expected[i], so the order counts: SYSTEM first, then
    // Administrators.
    const std::vector<BYTE> expected[] = {wellKnownSid(WinLocalSystemSid), wellKnownSid(WinBuiltinAdministratorsSid)};
    // Must end the test on a mismatch, because the loop below would index past the two expected
    // SIDs with a longer list.
    ASSERT_EQ(dacl->AceCount, 2);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &entry));
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
        // The two flags pass the entry on to files and to subdirectories, so what is created
        // inside gets the same rights.
        EXPECT_EQ(allowed->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
        EXPECT_EQ(allowed->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS)) << i;
        // The SID is stored inside the entry itself, beginning at SidStart, so the address of that
        // field is the SID. EqualSid takes pointers to non-const data, hence the cast.
        EXPECT_TRUE(EqualSid(&allowed->SidStart, const_cast<BYTE*>(expected[i].data()))) << i;
    }
}

// Wine keeps a directory's rights as the POSIX mode bits: SYSTEM and the
// owner come back, and Everyone only where the directory lets others in.
TEST(PrivateDirectory, ReadBackItLetsInNobodyElse) {
    const ScratchDir dir;
    const std::wstring plain = (dir / "plain").wstring();
    ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));
    const Result<testing::ReadBackRights> plainRights = readBackRights(plain);
    ASSERT_THAT(plainRights, IsOk());
    // Proves that Everyone would show up in what is read back. Without this, its absence from the
    // private directory would mean nothing.
    ASSERT_THAT(plainRights->allowed, Contains(kEveryoneSid)) << "a plain directory should show others let in";

    const std::wstring own = (dir / "own").wstring();
    ASSERT_THAT(createPrivateDirectory(own), IsOk());

    const Result<testing::ReadBackRights> rights = readBackRights(own);
    ASSERT_THAT(rights, IsOk());
    EXPECT_THAT(rights->allowed, Not(Contains(kEveryoneSid)));
    // The owner is accepted beside the two intended accounts because Wine reports it from the mode
    // bits.
    EXPECT_THAT(rights->allowed, Each(AnyOf(Eq(kSystemSid), Eq(kAdministratorsSid), Eq(rights->owner))));
}

TEST(PrivateDirectory, AnEntryAlreadyThereIsRefusedAndKeepsItsRights) {
    const ScratchDir dir;
    const std::wstring taken = (dir / "taken").wstring();
    ASSERT_TRUE(CreateDirectoryW(taken.c_str(), nullptr));

    // Success here would hand the caller a directory whose rights someone else had chosen.
    EXPECT_THAT(createPrivateDirectory(taken), HoldsSystemError(ERROR_ALREADY_EXISTS));
    const Result<testing::ReadBackRights> rights = readBackRights(taken);
    ASSERT_THAT(rights, IsOk());
    // Everyone is still let in, so the refused call did not tighten or replace the rights of the
    // existing directory.
    EXPECT_THAT(rights->allowed, Contains(kEveryoneSid));
}

}  // namespace
}  // namespace qo
