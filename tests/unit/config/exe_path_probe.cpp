// Started by paths_win_test with a chosen command line: writes what the
// program path and each install path come to, one line each ("ok <path>" or
// "error <message>"), to the file named by QO_PROBE_OUTPUT.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/exe_path.h"
#include "config/paths.h"

namespace {

std::string line(const qo::Result<std::string>& result) {
    return result ? "ok " + *result + "\n" : "error " + result.error().message() + "\n";
}

}  // namespace

int main() {
    const char* outputPath = std::getenv("QO_PROBE_OUTPUT");
    if (outputPath == nullptr) return 2;
    std::FILE* output = std::fopen(outputPath, "wb");
    if (output == nullptr) return 3;
    qo::config::InstallLayout layout;
    const std::string text = line(qo::config::getExePath()) + line(layout.GetExeDir()) +
                             line(layout.GetServiceExePath()) + line(layout.GetUpdaterExePath()) +
                             line(layout.GetAgentUpdateDirPath()) + line(layout.GetBeatsConfigPath("filebeat")) +
                             line(layout.GetBeatsConfigPath("winlogbeat")) + line(layout.GetBeatsExePath("filebeat")) +
                             line(layout.GetBeatsExePath("winlogbeat"));
    const bool written = std::fwrite(text.data(), 1, text.size(), output) == text.size();
    return std::fclose(output) == 0 && written ? 0 : 4;
}
