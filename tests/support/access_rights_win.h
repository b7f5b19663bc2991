// A file's or directory's access rights as the system reads them back:
// whom its DACL lets in, and its owner, each SID as text ("S-1-1-0").
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace qo::testing {

inline constexpr char kEveryoneSid[] = "S-1-1-0";
inline constexpr char kSystemSid[] = "S-1-5-18";
inline constexpr char kAdministratorsSid[] = "S-1-5-32-544";

struct ReadBackRights {
    std::string owner;
    std::vector<std::string> allowed;  // the SIDs of the allowing entries, in order
};

Result<ReadBackRights> readBackRights(const std::wstring& path);

}  // namespace qo::testing
