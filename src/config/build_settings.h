// Texts fixed when the programs are built.
#pragma once

#include <string_view>

namespace qo::config {

extern const std::string_view AppVersion;
extern const std::string_view AutoUpdateEnabled;
extern const std::string_view ExpectedPublisher;

// Whether self-update is on under the setting `autoUpdateEnabled`: exactly "yes".
bool isAutoUpdateEnabled(std::string_view autoUpdateEnabled);
bool IsAutoUpdateEnabled();

}  // namespace qo::config
