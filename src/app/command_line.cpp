/*
 * Turns one console command word into a request to the installed service and an exit status.
 * RunCommandLine checks the arguments, then either sends the request through the given
 * ServiceCommands or hands the text built by UsageText to the writer.
 */
#include "app/command_line.h"

#include "common/error.h"
#include "common/text.h"
#include "config/product.h"
#include "logger/logger.h"
#include "servicecontrol/service_codes.h"

namespace qo::app {
namespace {

constexpr int kUsageExitStatus = 2;

// Gives back the exit status so that a caller can write the usage and leave in one statement.
int usage(const UsageWriter& writeUsage, std::string_view errmsg, std::string_view programPath) {
    writeUsage(UsageText(errmsg, programPath));
    return kUsageExitStatus;
}

}  // namespace

std::string UsageText(std::string_view errmsg, std::string_view programPath) {
    std::string text(errmsg);
    text += "\n\nUsage: ";
    text += programPath;
    text +=
        " <command>\n"
        "       where <command> is one of\n"
        "       start, stop, pause or continue.\n\n";
    return text;
}

int RunCommandLine(const std::vector<std::string>& args, servicecontrol::ServiceCommands& services,
                   const UsageWriter& writeUsage) {
    // A process can be started with an empty argument list; the usage then shows no program path.
    const std::string programPath = args.empty() ? std::string() : args[0];
    if (args.size() < 2) return usage(writeUsage, "No command specified", programPath);

    // Case does not matter: "STOP" acts as "stop", and an unknown "Foo" is reported as "Invalid
    // command foo". Further arguments are ignored.
    const std::string cmd = lowerCase(args[1]);
    const std::string name(config::kServiceName);
    qo::Outcome sent;
    if (cmd == "start") {
        sent = services.startService(name);
    } else if (cmd == "stop") {
        sent = services.controlService(name, servicecontrol::kControlStop);
    } else if (cmd == "pause") {
        sent = services.controlService(name, servicecontrol::kControlPause);
    } else if (cmd == "continue") {
        sent = services.controlService(name, servicecontrol::kControlContinue);
    } else {
        return usage(writeUsage, "Invalid command " + cmd, programPath);
    }
    if (!sent) {
        logger::Warning(Error::wrap("Could not send control signal [" + cmd + "] to service", sent.error()).message());
    }
    return 0;
}

}  // namespace qo::app
