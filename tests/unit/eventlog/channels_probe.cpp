// Started by eventlog_win_test with the stand-in wevtapi.dll: writes the
// channels found, "ok <path>" each, or "error <message>", to the file named
// by QO_PROBE_OUTPUT.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "eventlog/channel_enum.h"

int main() {
    const char* outputPath = std::getenv("QO_PROBE_OUTPUT");
    if (outputPath == nullptr) return 2;
    std::FILE* output = std::fopen(outputPath, "wb");
    if (output == nullptr) return 3;
    std::string text;
    const qo::Result<std::vector<std::string>> channels =
        qo::eventlog::EnumerateChannels(qo::eventlog::systemEvtApi());
    if (channels) {
        for (const std::string& channel : *channels) text += "ok " + channel + "\n";
    } else {
        text = "error " + channels.error().message() + "\n";
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), output) == text.size();
    return std::fclose(output) == 0 && written ? 0 : 4;
}
