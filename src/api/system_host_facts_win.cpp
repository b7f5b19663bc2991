/*
 * Answers each host fact by handing the call to the user, registry or event log code, keeping no
 * result between calls; both interfaces are held by reference and must outlive the object.
 */
#include "api/system_host_facts.h"
#include "registry/windows_version.h"

namespace qo::api {

SystemHostFacts::SystemHostFacts(user::HostApi& host, eventlog::EvtApi& eventLog) : host_(host), eventLog_(eventLog) {}

Result<std::string> SystemHostFacts::GetHostname() { return user::GetHostname(host_); }

Result<std::string> SystemHostFacts::GetWindowsVersionName() { return registry::GetWindowsVersionName(); }

Result<std::vector<std::string>> SystemHostFacts::EnumerateChannels() { return eventlog::EnumerateChannels(eventLog_); }

}  // namespace qo::api
