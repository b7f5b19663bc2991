// fakebeat: a stand-in beats agent for tests, installed as a Windows service
// (own process) under any name, or run from a console as
// `fakebeat.exe version` or `fakebeat.exe test config -c FILE`.
//
// `test config` passes a file (exit 0, "Config OK") unless it holds the
// line "fakebeat: refuse", which it answers with exit 1 and an error line
// like the real agent's. Each run appends FILE and a line break to
// "<exe base name>.config-tests" beside the executable, so that tests see
// which file was checked.
//
// Its behaviour is read from "<exe base name>.behaviour" beside the
// executable, wherever it was copied, each time it starts. One key=value per
// line; unknown keys and a missing file leave the defaults:
//   start_delay_ms=N     report start pending for N ms before running (0)
//   stop_delay_ms=N      stay stop pending for N ms after a stop request (0)
//   exit_after_start=1   report running, then stop and exit at once (0)
//   accept_pause=1       accept pause and continue (0)
//   version=TEXT         what `version` writes to standard output, with the
//                        escapes \n, \r, \t and \\ ("")
//   version_exit_code=N  the exit code of `version` (0)
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/grow_to_fit.h"
#include "common/win_handles.h"
#include "common/windows_error.h"

namespace {

struct Behaviour {
    DWORD startDelayMs = 0;
    DWORD stopDelayMs = 0;
    bool exitAfterStart = false;
    bool acceptPause = false;
    std::string version;
    int versionExitCode = 0;
};

// A path cut to the buffer tells nothing of the size needed: twice as much
// is asked for then.
qo::Result<std::wstring> programPath() {
    const auto ask = [](std::wstring& buffer) -> qo::Result<qo::Fill> {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return qo::lastSystemError();
        if (length < buffer.size()) return qo::Fill{.fits = true, .size = length};
        return qo::Fill{.fits = false, .size = buffer.size() * 2};
    };
    return qo::growToFit<std::wstring>(MAX_PATH, ask);
}

// Without a program path there is no file beside it: the defaults hold.
std::wstring besideProgram(const wchar_t* extension) {
    qo::Result<std::wstring> program = programPath();
    if (!program) return L"";
    std::wstring path = std::move(program).value();
    const auto dot = path.rfind(L'.');
    const auto slash = path.rfind(L'\\');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) path.resize(dot);
    return path + extension;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: out += text[i]; break;
        }
    }
    return out;
}

Behaviour readBehaviour() {
    Behaviour behaviour;
    std::ifstream file(std::filesystem::path(besideProgram(L".behaviour")), std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        const auto number = [&] { return std::strtoul(value.c_str(), nullptr, 10); };
        if (key == "start_delay_ms") behaviour.startDelayMs = number();
        if (key == "stop_delay_ms") behaviour.stopDelayMs = number();
        if (key == "exit_after_start") behaviour.exitAfterStart = value == "1";
        if (key == "accept_pause") behaviour.acceptPause = value == "1";
        if (key == "version") behaviour.version = unescape(value);
        if (key == "version_exit_code") behaviour.versionExitCode = static_cast<int>(number());
    }
    return behaviour;
}

// Written with WriteFile: the C runtime's text mode would turn "\n" into "\r\n".
void writeOut(const std::string& text) {
    DWORD written = 0;
    if (text.empty()) return;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int printVersion() {
    const Behaviour behaviour = readBehaviour();
    writeOut(behaviour.version);
    return behaviour.versionExitCode;
}

int testConfig(const std::wstring& file) {
    const std::u8string checked = std::filesystem::path(file).u8string() + u8"\n";
    std::ofstream(std::filesystem::path(besideProgram(L".config-tests")), std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(checked.data()), static_cast<std::streamsize>(checked.size()));
    std::ifstream config(std::filesystem::path(file), std::ios::binary);
    if (!config) {
        writeOut("Exiting: error loading config file: cannot open the file\n");
        return 1;
    }
    std::string line;
    while (std::getline(config, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "fakebeat: refuse") {
            writeOut("Exiting: error loading config file: setting 'fakebeat' is not allowed\nsecond line\n");
            return 1;
        }
    }
    writeOut("Config OK\n");
    return 0;
}

Behaviour gBehaviour;
SERVICE_STATUS_HANDLE gStatusHandle = nullptr;
HANDLE gStopRequested = nullptr;

void report(DWORD state, DWORD waitHintMs = 0) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    if (state == SERVICE_RUNNING || state == SERVICE_PAUSED) {
        status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
        if (gBehaviour.acceptPause) status.dwControlsAccepted |= SERVICE_ACCEPT_PAUSE_CONTINUE;
    }
    status.dwWaitHint = waitHintMs;
    SetServiceStatus(gStatusHandle, &status);
}

DWORD WINAPI handleControl(DWORD control, DWORD, void*, void*) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            report(SERVICE_STOP_PENDING, gBehaviour.stopDelayMs + 1000);
            SetEvent(gStopRequested);
            return NO_ERROR;
        case SERVICE_CONTROL_PAUSE:
            report(SERVICE_PAUSED);
            return NO_ERROR;
        case SERVICE_CONTROL_CONTINUE:
            report(SERVICE_RUNNING);
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// argv[0] is the name the service was started under.
void WINAPI serviceMain(DWORD argc, wchar_t** argv) {
    gBehaviour = readBehaviour();
    gStatusHandle = RegisterServiceCtrlHandlerExW(argc > 0 ? argv[0] : L"", handleControl, nullptr);
    if (gStatusHandle == nullptr) return;
    const qo::UniqueKernelHandle stopRequested(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    gStopRequested = stopRequested.get();

    report(SERVICE_START_PENDING, gBehaviour.startDelayMs + 1000);
    Sleep(gBehaviour.startDelayMs);
    report(SERVICE_RUNNING);
    if (!gBehaviour.exitAfterStart) {
        WaitForSingleObject(stopRequested.get(), INFINITE);
        Sleep(gBehaviour.stopDelayMs);
    }
    report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"version") return printVersion();
    if (argc == 5 && std::wstring(argv[1]) == L"test" && std::wstring(argv[2]) == L"config" &&
        std::wstring(argv[3]) == L"-c") {
        return testConfig(argv[4]);
    }

    // Own-process services are dispatched whatever the table calls them.
    wchar_t anyName[] = L"";
    SERVICE_TABLE_ENTRYW table[] = {{anyName, serviceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
