// Texts fixed when the programs are built.
#pragma once

#include <string_view>

namespace qo::config {

extern const std::string_view AppVersion;
extern const std::string_view AutoUpdateEnabled;
extern const std::string_view ExpectedPublisher;

bool IsAutoUpdateEnabled();

}  // namespace qo::config
