// Command lines built so that the child's C runtime splits them back into
// exactly the arguments given, whatever spaces, quotes or backslashes they hold.
#pragma once

#include <string>
#include <vector>

namespace qo {

// One argument, quoted only where needed.
std::string quoteArgument(const std::string& argument);

// The program followed by its arguments, each quoted. The program is read
// back by another rule (up to the closing quote, backslashes as they are),
// so it is only put in quotes; a path cannot hold a quote.
std::string commandLine(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace qo
