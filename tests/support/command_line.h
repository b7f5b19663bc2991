// Command lines built so that the child's C runtime splits them back into
// exactly the arguments given, whatever spaces, quotes or backslashes they hold.
#pragma once

#include <string>
#include <vector>

namespace qo::testing {

// One argument, quoted only where needed.
std::string quoteArgument(const std::string& argument);

// The program followed by its arguments, each quoted.
std::string commandLine(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace qo::testing
