// Started by process_win_test to show what a launched program sees and
// does. Its first argument chooses what it does:
//   write TEXT          TEXT on standard output, nothing added
//   fail CODE TEXT      TEXT on standard error, exit code CODE
//   arguments ...       every argument it got, its own name first, each
//                       followed by a zero byte
//   bytes COUNT         COUNT bytes of a pattern that holds every byte value
//                       below 251, line breaks and ^Z among them
//   input               reads standard input to its end, then writes what
//                       kind of file it is and how many bytes it held
//   hang [EVENT]        never ends
//   flood [EVENT]       writes without end
//   trickle             writes a byte every 50 ms without end
//   leave-writer MODE   writes a line, starts a copy of itself in MODE that
//                       inherits its standard handles, and ends once the
//                       copy has set the inherited EVENT (a handle value):
//                       when it hangs, or has written its first piece
// With no argument (as a detached start leaves it) it reports what it was
// given into the file named by QO_PROBE_REPORT, signals the event named by
// QO_PROBE_READY and ends when the event named by QO_PROBE_GO is signalled.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/wide.h"
#include "common/win_handles.h"

namespace {

constexpr DWORD kLongestDetachedLifeMs = 120000;
constexpr std::size_t kChunkBytes = 1 << 20;
// How long a copy it starts may take to come up.
constexpr DWORD kCopyStartMs = 30000;

bool writeAll(HANDLE file, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        DWORD now = 0;
        if (!WriteFile(file, bytes.data() + written, static_cast<DWORD>(bytes.size() - written), &now, nullptr)) {
            return false;
        }
        written += now;
    }
    return true;
}

bool writeOut(const std::string& bytes) { return writeAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }

// The null device is a character device that is not a console.
std::string fileKind(HANDLE file) {
    DWORD mode = 0;
    if (GetConsoleMode(file, &mode)) return "console";
    switch (GetFileType(file)) {
    case FILE_TYPE_CHAR: return "char";
    case FILE_TYPE_DISK: return "disk";
    case FILE_TYPE_PIPE: return "pipe";
    default: return "unknown";
    }
}

int writeBytes(unsigned long long count) {
    std::string chunk;
    for (unsigned long long i = 0; i < count; ++i) {
        chunk += static_cast<char>(i % 251);
        if (chunk.size() == kChunkBytes || i + 1 == count) {
            if (!writeOut(chunk)) return 4;
            chunk.clear();
        }
    }
    return 0;
}

int readInput() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    unsigned long long total = 0;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) total += read;
    return writeOut(fileKind(input) + " " + std::to_string(total)) ? 0 : 4;
}

// Sets the event whose handle a leave-writer parent passed on, if it did.
void signalParent(const std::vector<std::string>& args) {
    if (args.size() == 3) SetEvent(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(args[2]))));
}

int writeForever(std::size_t pieceBytes, DWORD pauseMs, const std::vector<std::string>& args) {
    const std::string piece(pieceBytes, 'w');
    for (bool first = true; writeOut(piece); first = false) {
        if (first) signalParent(args);
        Sleep(pauseMs);
    }
    return 4;
}

// The copy holds the write ends of this program's output after it has ended.
int leaveWriter(const std::wstring& mode) {
    if (!writeOut("left a writer behind\n")) return 4;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const qo::UniqueKernelHandle copyAtWork(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    if (!copyAtWork) return 5;
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring commandLine = L"\"" + self + L"\" " + mode + L" " +
                               std::to_wstring(reinterpret_cast<std::uintptr_t>(copyAtWork.get()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
        return 3;
    }
    const qo::UniqueKernelHandle process(info.hProcess);
    const qo::UniqueKernelHandle thread(info.hThread);
    return WaitForSingleObject(copyAtWork.get(), kCopyStartMs) == WAIT_OBJECT_0 ? 0 : 6;
}

std::wstring environment(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value != nullptr ? value : L"";
}

int reportDetached() {
    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    std::string report = "command line: " + qo::fromWide(GetCommandLineW()) + "\n";
    report += "show window: " +
              ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? std::to_string(startup.wShowWindow) : "unset") + "\n";
    report += std::string("console window: ") + (GetConsoleWindow() != nullptr ? "yes" : "no") + "\n";
    report += std::string("console: ") + (GetConsoleCP() != 0 ? "yes" : "no") + "\n";
    report += "standard input: " + fileKind(GetStdHandle(STD_INPUT_HANDLE)) + "\n";
    report += "standard output: " + fileKind(GetStdHandle(STD_OUTPUT_HANDLE)) + "\n";
    report += "standard error: " + fileKind(GetStdHandle(STD_ERROR_HANDLE)) + "\n";
    report += std::string("output written: ") + (writeOut("discarded") ? "yes" : "no") + "\n";
    report += "process id: " + std::to_string(GetCurrentProcessId()) + "\n";

    {
        const qo::UniqueFileHandle file(CreateFileW(environment(L"QO_PROBE_REPORT").c_str(), GENERIC_WRITE, 0,
                                                    nullptr, CREATE_ALWAYS, 0, nullptr));
        if (!file) return 3;
        if (!writeAll(file.get(), report)) return 4;
    }
    const qo::UniqueKernelHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, environment(L"QO_PROBE_READY").c_str()));
    const qo::UniqueKernelHandle go(OpenEventW(SYNCHRONIZE, FALSE, environment(L"QO_PROBE_GO").c_str()));
    if (!ready || !go) return 5;
    SetEvent(ready.get());
    // Bounded, so that a test that died never leaves it behind for good.
    return WaitForSingleObject(go.get(), kLongestDetachedLifeMs) == WAIT_OBJECT_0 ? 0 : 6;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(qo::fromWide(argv[i]));
    if (args.size() == 1) return reportDetached();
    const std::string& mode = args[1];
    if (mode == "write" && args.size() == 3) return writeOut(args[2]) ? 0 : 4;
    if (mode == "fail" && args.size() == 4) {
        return writeAll(GetStdHandle(STD_ERROR_HANDLE), args[3]) ? static_cast<int>(std::stoul(args[2])) : 4;
    }
    if (mode == "arguments") {
        std::string all;
        for (const std::string& arg : args) all += arg + '\0';
        return writeOut(all) ? 0 : 4;
    }
    if (mode == "bytes" && args.size() == 3) return writeBytes(std::stoull(args[2]));
    if (mode == "input" && args.size() == 2) return readInput();
    if (mode == "hang" && args.size() <= 3) {
        signalParent(args);
        Sleep(INFINITE);
    }
    if (mode == "flood" && args.size() <= 3) return writeForever(kChunkBytes, 0, args);
    if (mode == "trickle" && args.size() == 2) return writeForever(1, 50, args);
    if (mode == "leave-writer" && args.size() == 3) return leaveWriter(argv[2]);
    return 2;
}
