// The product's fixed names, shared by the agent and the updater program.
#pragma once

#include <string_view>

namespace qo::config {

// The agent's Windows service; also the base name of its program file.
inline constexpr std::string_view kServiceName = "quorvane-orchestrator-service";
inline constexpr std::string_view kServiceExeName = "quorvane-orchestrator-service.exe";
inline constexpr std::string_view kUpdaterExeName = "quorvane-orchestrator-updater.exe";

// Event sources under the Application log.
inline constexpr std::string_view kAgentEventSource = "Quorvane Orchestrator";
inline constexpr std::string_view kUpdaterEventSource = "Quorvane Orchestrator updater";

// The settings key is HKLM\SOFTWARE\<company>\<product>.
inline constexpr std::string_view kCompanyName = "Zentaqo";
inline constexpr std::string_view kProductName = "Quorvane Orchestrator";
inline constexpr std::string_view kSettingsKeyPath = "SOFTWARE\\Zentaqo\\Quorvane Orchestrator";

// The install layout below the program directory.
inline constexpr std::string_view kUpdateDirName = "update";
inline constexpr std::string_view kUpdateProgramsDirName = "orchestrator";
inline constexpr std::string_view kBackupExeName = "backup.exe";
// Held by the updater at work (update/updater_lock.h).
inline constexpr std::string_view kUpdaterLockFileName = "updater.lock";
inline constexpr std::string_view kBeatsDirName = "beats";
inline constexpr std::string_view kUpdateZipName = "update.zip";

}  // namespace qo::config
