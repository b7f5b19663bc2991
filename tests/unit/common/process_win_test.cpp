/*
 * Runs a small probe executable through the process launcher and checks what comes back: output
 * bytes, exit code, error text, and the time and size limits. The probe's first argument picks its
 * behaviour, and copies named after this process's id let a test find what is left running. The
 * fixture's directory holds those copies, and Windows does not delete a running executable, so
 * leftovers have to end before teardown. A detached start returns no output, so there the test and
 * the probe talk through two named events and a report file, whose names travel in environment
 * variables.
 */
#include <windows.h>
#include <tlhelp32.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/command_line_quoting.h"
#include "common/process.h"
#include "common/wide.h"
#include "common/win_handles.h"
#include "common/windows_error.h"
#include "support/result_matchers.h"

namespace qo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasKind;
using testing::HasMessage;
using testing::HoldsSystemError;
using testing::IsOk;

// For runs that should finish, or fail for another reason, long before it; a hang then shows as a
// failed run instead of a test that does not return.
constexpr std::chrono::milliseconds kGenerousBound = 60s;
// Long enough for a loaded machine to start the probe, short for a test.
constexpr std::chrono::milliseconds kShortBound = 2s;
// How long the probe may take to come up, or to go once told to.
constexpr DWORD kProbeStepMs = 30000;

fs::path thisProgramDir() {
    std::wstring buffer(32768, L'\0');
    // The call returns the length without the terminator, so resizing cuts the buffer to the path
    // itself. A failure returns 0 and gives an empty directory, which makes the probe's path
    // relative to the current directory.
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
    return fs::path(buffer).parent_path();
}

// The launcher takes narrow strings. path::string() would convert with the system's own narrow
// encoding, so paths go through the same helper as the code under test uses.
std::string text(const fs::path& path) { return fromWide(path.wstring()); }

// What the probe's "bytes" mode writes.
std::string pattern(std::size_t count) {
    std::string bytes(count, '\0');
    // 251 shares no factor with the power-of-two block sizes of buffers, so a lost, doubled or
    // swapped block shows up: byte 4096 is 80, not 0 as at the start.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// Gives the ids of the processes whose executable has this bare file name, ignoring case. The
// snapshot entry carries no directory, so callers need a name no unrelated process uses. A failed
// snapshot is recorded as a test failure, since the empty list returned with it would otherwise
// read as "nothing left running".
std::vector<DWORD> processesRunning(const std::wstring& exeName) {
    std::vector<DWORD> found;
    // This call reports failure as INVALID_HANDLE_VALUE, as CreateFileW does, hence the wrapper
    // used for file handles.
    const UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        ADD_FAILURE() << lastSystemError().message();
        return found;
    }
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure states its own size beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, exeName.c_str()) == 0) found.push_back(entry.th32ProcessID);
    }
    return found;
}

// Cleanup by best effort: a process that has already gone cannot be opened and is skipped.
// TerminateProcess returns before the process is gone, so the wait is what lets the directory with
// its executable be deleted afterwards.
void endProcess(DWORD id) {
    const UniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (!process) return;
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), kProbeStepMs);
}

// An environment variable of this process, set for one test and put back.
class ScopedVariable {
public:
    ScopedVariable(std::wstring name, const std::wstring& value) : name_(std::move(name)) {
        std::wstring old(32767, L'\0');
        const DWORD length = GetEnvironmentVariableW(name_.c_str(), old.data(), static_cast<DWORD>(old.size()));
        // A value that fits gives its length without the terminator; one that does not fit gives
        // the size needed, which is no length to cut at. Zero leaves nothing to put back.
        if (length > 0 && length < old.size()) old_ = old.substr(0, length);
        SetEnvironmentVariableW(name_.c_str(), value.c_str());
    }
    // A null value deletes the variable, so one that had nothing stored is absent again after the
    // test.
    ~ScopedVariable() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

// Each test gets its own directory, with copies of the probe where a test
// needs a name of its own.
class ProgramLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // directory. Ids are reused, so an earlier run may have left this very directory behind;
        // it is cleared first.
        workDir_ = fs::temp_directory_path() / ("qo-process-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(workDir_);
        fs::create_directories(workDir_);
    }

    void TearDown() override { fs::remove_all(workDir_); }

    // Copies the probe to a path below the working directory, making the directories on the way.
    // An existing copy is overwritten, which the tests that loop with one name rely on; the
    // process of the round before must have ended by then. EXPECT is used because ASSERT cannot
    // return from a function with a result.
    fs::path probeCopy(const fs::path& relative) {
        const fs::path copy = workDir_ / relative;
        fs::create_directories(copy.parent_path());
        EXPECT_TRUE(CopyFileW(probe_.wstring().c_str(), copy.wstring().c_str(), FALSE)) << lastSystemError().message();
        return copy;
    }

    Result<ProgramRun> runProbe(const std::vector<std::string>& arguments,
                                std::chrono::milliseconds bound = kGenerousBound) {
        return launcher_.run(text(probe_), arguments, bound);
    }

    ProgramLauncher& launcher_ = systemProgramLauncher();
    // The probe has to be built into the same directory as this test program.
    const fs::path probe_ = thisProgramDir() / "process_probe.exe";
    fs::path workDir_;
};

TEST_F(ProgramLauncherTest, StandardOutputComesBackByteForByte) {
    // Strings that text-mode translation or trimming would change: a CR LF beside a bare LF, a
    // lone CR, and 0x1A, which the C runtime takes as end of file when reading text.
    const std::string outputs[] = {
        "filebeat version 8.5.1 (amd64), libbeat 8.5.1\n",
        "no final line break",
        "",
        "\n",
        "a\r\nb\n\n",
        "lone\rreturn and ^Z \x1A in the middle",
    };
    for (const std::string& output : outputs) {
        const Result<ProgramRun> run = runProbe({"write", output});
        ASSERT_THAT(run, IsOk()) << output;
        EXPECT_EQ(run->standardOutput, output);
        EXPECT_EQ(run->standardError, "") << output;
        EXPECT_EQ(run->exitCode, 0u) << output;
    }
}

TEST_F(ProgramLauncherTest, ExitCodeAndStandardErrorComeBackApartFromTheOutput) {
    struct Case {
        std::string exitCode;
        std::uint32_t expected;
    };
    // 3221225477 equals 0xC0000005 and lies above the largest signed 32-bit number, so the code
    // has to stay unsigned all the way.
    const Case cases[] = {{"3", 3u}, {"255", 255u}, {"3221225477", 0xC0000005u}};
    for (const Case& c : cases) {
        const Result<ProgramRun> run = runProbe({"fail", c.exitCode, "went wrong\n"});
        ASSERT_THAT(run, IsOk()) << c.exitCode;
        EXPECT_EQ(run->exitCode, c.expected);
        EXPECT_EQ(run->standardError, "went wrong\n");
        EXPECT_EQ(run->standardOutput, "");
    }
}

TEST_F(ProgramLauncherTest, ArgumentsArriveUnchanged) {
    // A Windows program receives one command line and splits it itself, so these are the strings
    // that quoting gets wrong. Backslashes count as escapes just before a quote: the two in a\\"b
    // have to go out as five, two pairs and one for the quote, while those inside C:\dir stay
    // single.
    const std::vector<std::string> arguments = {
        "arguments",
        "version",
        "",
        "two words",
        "say \"hi\"",
        "\"",
        "ends in \\",
        "C:\\dir\\",
        "\\\\server\\share\\",
        "a\\\\\"b",
        "tab\there",
        "line\nbreak",
        "\xC3\xBCn\xC3\xAF" "c\xC3\xB6" "de \xE2\x9C\x93",
    };
    // The second path has spaces in both directory and file name, so the program's own name needs
    // quoting too.
    const fs::path programs[] = {probe_, probeCopy(fs::path("dir with spaces") / "the probe.exe")};
    for (const fs::path& program : programs) {
        // Each entry ends in a NUL, which keeps an empty argument visible as two NULs in a row. It
        // is added as a char, because the literal "\0" would append nothing. The mode word is
        // echoed like the rest.
        std::string expected = text(program) + '\0';
        for (const std::string& argument : arguments) expected += argument + '\0';

        const Result<ProgramRun> run = launcher_.run(text(program), arguments, kGenerousBound);

        ASSERT_THAT(run, IsOk()) << text(program);
        EXPECT_EQ(run->standardOutput, expected) << text(program);
        EXPECT_EQ(run->exitCode, 0u);
    }
}

TEST_F(ProgramLauncherTest, StandardInputIsTheNullDevice) {
    const Result<ProgramRun> run = runProbe({"input"});
    ASSERT_THAT(run, IsOk());
    // Windows counts the null device as a character device, and a read from it ends at once
    // without bytes, so a program that asks for input cannot hold up a run.
    EXPECT_EQ(run->standardOutput, "char 0");
}

TEST_F(ProgramLauncherTest, LargeOutputComesBackWhole) {
    // The extra 7 bytes leave a short last block for any power-of-two buffer of 8 bytes or more.
    const std::size_t size = 8 * 1024 * 1024 + 7;
    const Result<ProgramRun> run = runProbe({"bytes", std::to_string(size)});
    ASSERT_THAT(run, IsOk());
    ASSERT_EQ(run->standardOutput.size(), size);
    // Compared as a bool so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(run->standardOutput == pattern(size)) << "the bytes differ";
}

TEST_F(ProgramLauncherTest, OutputBeyondTheLimitIsRefused) {
    // The limit itself is still allowed; one byte more is refused. The message below spells the
    // limit out as 67108864, so it has to change along with the constant.
    EXPECT_THAT(runProbe({"bytes", std::to_string(kMaxProgramOutputBytes)}), IsOk());
    const Result<ProgramRun> tooLarge = runProbe({"bytes", std::to_string(kMaxProgramOutputBytes + 1)});
    EXPECT_THAT(tooLarge, HasKind<ProgramOutputTooLargeError>());
    EXPECT_THAT(tooLarge, HasMessage("The program wrote more than 67108864 bytes to its standard output"));
}

TEST_F(ProgramLauncherTest, AProgramThatNeverEndsIsEndedAtTheBound) {
    // A name of its own, so that the search below cannot hit another test program's probe.
    const std::wstring name = L"qo-hang-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    const fs::path hanging = probeCopy(name);

    const auto before = std::chrono::steady_clock::now();
    const Result<ProgramRun> run = launcher_.run(text(hanging), {"hang"}, kShortBound);
    const auto elapsed = std::chrono::steady_clock::now() - before;

    EXPECT_THAT(run, HasKind<ProgramTimedOutError>());
    EXPECT_THAT(run, HasMessage("The program did not end within 2000 ms and was ended"));
    // The system's timer may wake a tick early.
    EXPECT_GE(elapsed, kShortBound - 50ms);
    // Looked up before any cleanup, to see what the launcher itself left. The check is an EXPECT
    // so that the loop after it still runs and teardown can delete the copy.
    const std::vector<DWORD> left = processesRunning(name);
    EXPECT_THAT(left, ::testing::IsEmpty()) << "the program still runs";
    for (const DWORD id : left) endProcess(id);
}

TEST_F(ProgramLauncherTest, AProgramThatWritesWithoutEndIsHeldToTheCapOrTheBound) {
    struct Case {
        const char* mode;
        std::chrono::milliseconds bound;
        std::string message;
    };
    // The flood meets the size limit long before its generous bound. The trickle is too slow for
    // that limit, so the bound ends it: output that keeps coming does not push the bound back.
    const Case cases[] = {
        {"flood", kGenerousBound, "The program wrote more than 67108864 bytes to its standard output"},
        {"trickle", kShortBound, "The program did not end within 2000 ms and was ended"},
    };
    for (const Case& c : cases) {
        const std::wstring name = L"qo-writer-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
        const fs::path writer = probeCopy(name);

        const Result<ProgramRun> run = launcher_.run(text(writer), {c.mode}, c.bound);

        EXPECT_THAT(run, HasMessage(c.message)) << c.mode;
        const std::vector<DWORD> left = processesRunning(name);
        EXPECT_THAT(left, ::testing::IsEmpty()) << c.mode << ": the program still runs";
        for (const DWORD id : left) endProcess(id);
    }
}

// A program may leave a process behind that inherited its output; the run
// ends with the program, whether that process keeps quiet or floods the pipe.
TEST_F(ProgramLauncherTest, AWriterLeftBehindIsNotWaitedFor) {
    struct Case {
        const char* leftMode;
        bool outlivesTheRun;  // a flood ends by itself once its pipe has gone
    };
    for (const Case& c : {Case{"hang", true}, Case{"flood", false}}) {
        const std::wstring name = L"qo-leaver-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
        const fs::path leaver = probeCopy(name);

        const Result<ProgramRun> run = launcher_.run(text(leaver), {"leave-writer", c.leftMode}, kGenerousBound);

        // Leftovers are counted and ended before the first ASSERT, which could leave the test
        // early with a process still running from the working directory.
        const std::vector<DWORD> left = processesRunning(name);
        for (const DWORD id : left) endProcess(id);
        ASSERT_THAT(run, IsOk()) << c.leftMode;
        EXPECT_EQ(run->exitCode, 0u) << c.leftMode;
        // A flooding writer may add bytes of its own before the run ends, so just the start is
        // fixed. A size below the limit shows that the flood did not keep the run going until the
        // limit stopped it.
        EXPECT_THAT(run->standardOutput, ::testing::StartsWith("left a writer behind\n")) << c.leftMode;
        EXPECT_LT(run->standardOutput.size(), kMaxProgramOutputBytes) << c.leftMode;
        // A flooding writer may or may not have gone when the snapshot is taken, so its count is
        // not checked.
        if (c.outlivesTheRun) {
            EXPECT_EQ(left.size(), 1u) << c.leftMode << ": the writer left behind should still run";
        }
    }
}

// GetTempFileNameW has 65,535 names in a directory that every user may
// write to: another user who takes them all leaves no name, as a temporary
// directory that does not exist does.
TEST_F(ProgramLauncherTest, ARunNeedsNoNameInTheTemporaryDirectory) {
    // GetTempPathW ends its answer in a backslash and does not check that the directory exists, so
    // this comes back unchanged. The working directory was chosen in SetUp, before the variables
    // move.
    const std::wstring unusable = (workDir_ / "no such directory").wstring() + L"\\";
    const ScopedVariable tmp(L"TMP", unusable);
    const ScopedVariable temp(L"TEMP", unusable);
    std::wstring reported(MAX_PATH + 1, L'\0');
    reported.resize(GetTempPathW(static_cast<DWORD>(reported.size()), reported.data()));
    // Without this, a run that still used the real temporary directory would pass and prove
    // nothing.
    ASSERT_EQ(reported, unusable) << "the test did not move the temporary directory";

    const Result<ProgramRun> run = runProbe({"write", "filebeat version 8.5.1 (amd64), libbeat 8.5.1\n"});

    ASSERT_THAT(run, IsOk());
    EXPECT_EQ(run->standardOutput, "filebeat version 8.5.1 (amd64), libbeat 8.5.1\n");
}

TEST_F(ProgramLauncherTest, AMissingProgramGivesTheSystemsMessageAlone) {
    const std::string missing = text(workDir_ / "missing.exe");
    // The wording follows the language of Windows, so it is asked for here instead of written out.
    const std::string notFound = systemError(ERROR_FILE_NOT_FOUND).message();

    const Result<ProgramRun> run = launcher_.run(missing, {"version"}, kGenerousBound);
    EXPECT_THAT(run, HoldsSystemError(ERROR_FILE_NOT_FOUND));
    EXPECT_THAT(run, HasMessage(notFound));

    const Outcome started = launcher_.startDetached(missing);
    EXPECT_THAT(started, HoldsSystemError(ERROR_FILE_NOT_FOUND));
    EXPECT_THAT(started, HasMessage(notFound));
}

// Output files of runs that overlap must not cross.
TEST_F(ProgramLauncherTest, RunsSideBySideKeepTheirOwnOutput) {
    constexpr int kThreads = 4;
    constexpr int kRunsEach = 5;
    // One slot per thread, sized before the threads start, so they need no lock. The strings are
    // checked after the joins, on the test's own thread.
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is copied because the loop goes on changing it; the rest may be shared by
        // reference, as it outlives the joins.
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRunsEach; ++r) {
                // Each text names its thread and run, so output that crossed over tells where it
                // came from.
                const std::string output = "thread " + std::to_string(t) + " run " + std::to_string(r) + "\n";
                const Result<ProgramRun> run = runProbe({"write", output});
                if (!run) {
                    failures[t] += run.error().message() + "; ";
                } else if (run->standardOutput != output) {
                    failures[t] += "expected \"" + output + "\", got \"" + run->standardOutput + "\"; ";
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

// A named pipe whose one writer is an inheritable handle of this process.
// Once that handle is closed here, a read finds the pipe broken unless some
// child still holds a copy of it.
class WatchedPipe {
public:
    explicit WatchedPipe(const std::wstring& name) {
        // The reading end has to exist before CreateFileW can open the pipe by name. It is
        // overlapped so that a read with nothing to fetch can be called off instead of blocking.
        reader_.reset(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr));
        // TRUE makes the writer inheritable; the reader, made without attributes, is not.
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        writer_.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
    }

    bool ready() const { return static_cast<bool>(reader_) && static_cast<bool>(writer_); }

    // Works once, as it gives up this process's writer first; check ready() before. A read that
    // succeeds or stays pending means a writer is left somewhere, a broken pipe means none.
    bool heldByAnotherProcess() {
        writer_.reset();
        const UniqueKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.get();
        char byte = 0;
        if (ReadFile(reader_.get(), &byte, 1, nullptr, &overlapped)) return true;
        if (GetLastError() == ERROR_BROKEN_PIPE) return false;
        // The pending read still points at the locals above, so it is cancelled and then waited
        // for before they go out of scope.
        CancelIoEx(reader_.get(), &overlapped);
        DWORD read = 0;
        GetOverlappedResult(reader_.get(), &overlapped, &read, TRUE);
        return true;
    }

private:
    UniqueFileHandle reader_;
    UniqueFileHandle writer_;
};

// Finds the line "name: value" and returns the value: "show window: 0" is cut at 11 + 2 and gives
// "0". The colon belongs to the match, so "console" does not pick up "console window". A missing
// name gives a marker that shows in the failed comparison.
std::string reportValue(const std::string& report, const std::string& name) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
    }
    return "<" + name + " missing>";
}

// The probe started with no argument reports what it was given, then waits
// for this test's word before it ends.
class DetachedStart : public ProgramLauncherTest {
protected:
    void SetUp() override {
        ProgramLauncherTest::SetUp();
        const std::wstring suffix = std::to_wstring(GetCurrentProcessId());
        // Both events are manual-reset and stay set, so a signal sent before the other side waits
        // is not lost. They exist before the program starts, so it can open them by name.
        ready_.reset(CreateEventW(nullptr, TRUE, FALSE, (L"qo-probe-ready-" + suffix).c_str()));
        go_.reset(CreateEventW(nullptr, TRUE, FALSE, (L"qo-probe-go-" + suffix).c_str()));
        ASSERT_TRUE(ready_ && go_) << lastSystemError().message();
        report_ = workDir_ / "report.txt";
        SetEnvironmentVariableW(L"QO_PROBE_REPORT", report_.wstring().c_str());
        SetEnvironmentVariableW(L"QO_PROBE_READY", (L"qo-probe-ready-" + suffix).c_str());
        SetEnvironmentVariableW(L"QO_PROBE_GO", (L"qo-probe-go-" + suffix).c_str());
    }

    void TearDown() override {
        // Lets go of a probe that still waits because the test failed early; setting the event a
        // second time changes nothing.
        SetEvent(go_.get());
        for (const wchar_t* name : {L"QO_PROBE_REPORT", L"QO_PROBE_READY", L"QO_PROBE_GO"}) {
            SetEnvironmentVariableW(name, nullptr);
        }
        ProgramLauncherTest::TearDown();
    }

    // Call it after ready_ is signalled, which the test takes as the sign that the report is
    // written.
    std::string readReport() {
        std::ifstream in(report_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    UniqueKernelHandle ready_;
    UniqueKernelHandle go_;
    fs::path report_;
};

TEST_F(DetachedStart, ReturnsWhileTheProgramRunsHiddenWithNoArgumentsAndNullHandles) {
    const fs::path program = probeCopy(fs::path("dir with spaces") / "the probe.exe");
    // Its writer is open and inheritable during the start, so a launch that hands on all
    // inheritable handles would copy it into the program.
    WatchedPipe unrelated(L"\\\\.\\pipe\\qo-process-test-" + std::to_wstring(GetCurrentProcessId()));
    ASSERT_TRUE(unrelated.ready()) << lastSystemError().message();

    ASSERT_THAT(launcher_.startDetached(text(program)), IsOk());

    // It cannot end before this test lets it: returning meant not waiting.
    ASSERT_EQ(WaitForSingleObject(ready_.get(), kProbeStepMs), WAIT_OBJECT_0) << "the program never came up";
    const std::string report = readReport();
    // Opened while the program is held back, so the id still belongs to it, and the handle can
    // later be waited on.
    const UniqueKernelHandle process(
        OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(reportValue(report, "process id")))));
    ASSERT_TRUE(process) << lastSystemError().message();
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "it ended on its own";

    EXPECT_EQ(reportValue(report, "command line"), commandLine(text(program), {}));
    EXPECT_EQ(reportValue(report, "show window"), std::to_string(SW_HIDE));
    // A console program started so has a console, but no window for it.
    EXPECT_EQ(reportValue(report, "console"), "yes");
    EXPECT_EQ(reportValue(report, "console window"), "no");
    EXPECT_EQ(reportValue(report, "standard input"), "char");
    EXPECT_EQ(reportValue(report, "standard output"), "char");
    EXPECT_EQ(reportValue(report, "standard error"), "char");
    EXPECT_EQ(reportValue(report, "output written"), "yes");
    // Asked while the program still runs: once it ended, its handles would be closed and the
    // answer would be no in any case.
    EXPECT_FALSE(unrelated.heldByAnotherProcess()) << "the program inherited a handle that is not its own";

    SetEvent(go_.get());
    // The executable lies in the working directory, so it has to end before teardown deletes that.
    EXPECT_EQ(WaitForSingleObject(process.get(), kProbeStepMs), WAIT_OBJECT_0);
}

}  // namespace
}  // namespace qo
