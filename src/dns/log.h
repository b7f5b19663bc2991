// Where discovery's messages go: the process logger, or a recorder in tests.
#pragma once

#include <string_view>

namespace qo::dns {

class Log {
public:
    virtual ~Log() = default;
    virtual void info(std::string_view message) = 0;
    virtual void warning(std::string_view message) = 0;
    virtual void error(std::string_view message) = 0;
};

}  // namespace qo::dns
