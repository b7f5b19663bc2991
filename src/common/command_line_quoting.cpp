/*
 * Builds one command line string from a program and its arguments, escaping the quotes and
 * backslashes of an argument that needs quoting.
 */
#include "common/command_line_quoting.h"

namespace qo {
namespace {

// An empty argument needs quotes too, or it would vanish between the spaces.
bool needsQuotes(const std::string& text) { return text.empty() || text.find_first_of(" \t\n\v\"") != std::string::npos; }

}  // namespace

std::string quoteArgument(const std::string& argument) {
    if (!needsQuotes(argument)) return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            // Held back until the next character shows whether the run precedes a quote.
            ++backslashes;
            continue;
        }
        // Backslashes count only in front of a quote: double them there.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows: `a b\` becomes `"a b\\"`.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string commandLine(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line = needsQuotes(program) ? "\"" + program + "\"" : program;
    for (const std::string& argument : arguments) line += " " + quoteArgument(argument);
    return line;
}

}  // namespace qo
