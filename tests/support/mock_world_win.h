// The mock server's test world (tests/support/mock_world.py) as a Windows
// test program inside it sees it: the server's directory and name, the
// channels the stand-in wevtapi.dll enumerates, and the beats laid out
// beside the program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"
#include "support/mock_server_files.h"

namespace qo::testing {

Result<MockServerFiles> mockServer();
// The name "dns_override_host" holds and the server's certificate names.
Result<std::string> mockServerName();

// The channel paths the stand-in enumerates from now on, in this order.
Outcome setEventLogChannels(const std::vector<std::string>& channels);

// <program dir>\beats\<type>\<type>.exe
Result<std::filesystem::path> beatsExe(const std::string& beatsType);
// Replaces the lines of fakebeat's behaviour file for that beats type
// (tests/support/fakebeat/fakebeat_win.cpp); read at its next start.
Outcome setBeatsBehaviour(const std::string& beatsType, const std::string& lines);

}  // namespace qo::testing
