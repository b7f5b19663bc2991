// Records how each run of a program ends that the test did not start itself
// (the updater, which the agent starts): it watches the process list for
// processes of the given file name and appends "exit N" to RECORD for each
// one once it has ended. It writes "watching" first, so that a test knows
// that it is in place, and runs until it is killed.
//
// Usage: exit_recorder.exe PROGRAM_FILE_NAME RECORD
#include <windows.h>
#include <tlhelp32.h>

#include <map>
#include <set>
#include <string>

#include "common/win_handles.h"

namespace {

constexpr DWORD kPollMs = 20;

bool appendLine(const wchar_t* record, const std::string& line) {
    const qo::UniqueFileHandle file(
        CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    const std::string text = line + "\n";
    DWORD written = 0;
    return WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

std::set<DWORD> processesNamed(const wchar_t* name) {
    std::set<DWORD> ids;
    const qo::UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, name) == 0) ids.insert(entry.th32ProcessID);
    }
    return ids;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const wchar_t* program = argv[1];
    const wchar_t* record = argv[2];
    if (!appendLine(record, "watching")) return 1;
    std::map<DWORD, qo::UniqueKernelHandle> running;
    // Ended processes keep their handle while the list still shows them,
    // so that their id is neither reused nor taken for a new run.
    std::map<DWORD, qo::UniqueKernelHandle> ended;
    for (;;) {
        const std::set<DWORD> listed = processesNamed(program);
        std::erase_if(ended, [&](const auto& id_handle) { return !listed.contains(id_handle.first); });
        for (const DWORD id : listed) {
            if (running.contains(id) || ended.contains(id)) continue;
            qo::UniqueKernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
            if (process) running.emplace(id, std::move(process));
        }
        for (auto it = running.begin(); it != running.end();) {
            if (WaitForSingleObject(it->second.get(), 0) != WAIT_OBJECT_0) {
                ++it;
                continue;
            }
            DWORD code = 0;
            if (!GetExitCodeProcess(it->second.get(), &code) ||
                !appendLine(record, "exit " + std::to_string(code))) {
                return 1;
            }
            ended.insert(running.extract(it++));
        }
        Sleep(kPollMs);
    }
}
