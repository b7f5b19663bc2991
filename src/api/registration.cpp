/*
 * Obtains and keeps the id under which the server knows this agent. getAssignedID answers from the
 * settings and falls back to RegisterAgent, which sends the host's facts and checks the id that
 * comes back. After a failed call, resetAssignedID drops the stored id and registers again when
 * the server no longer knows it. Both of them save the new id through storeAssignedID;
 * RegisterAgent itself leaves the settings unchanged.
 */
#include <string>
#include <utility>

#include "api/agent_facts.h"
#include "api/json.h"
#include "api/management_api.h"
#include "api/remote_call.h"
#include "common/outside_text.h"
#include "config/build_settings.h"
#include "logger/logger.h"

namespace qo::api {
namespace {

constexpr const char* kOrchestratorNotFound = "orchestrator_not_found";
constexpr std::size_t kLongestAssignedID = 256;
constexpr std::size_t kQuotedIDCharacters = 64;

// The id goes into the setting, every request path and messages.
Outcome checkAssignedID(const std::string& id) {
    const std::string refused = "Registration answer refused: ";
    // An id of 256 characters passes, one of 257 is refused. The length is checked first, so the
    // message about control characters can show the id in full without growing without bound.
    if (const std::size_t characters = characterCount(id); characters > kLongestAssignedID) {
        return Error(refused + "the assigned id \"" + excerpt(id, kQuotedIDCharacters) + "\" is " +
                     std::to_string(characters) + " characters long, more than " + std::to_string(kLongestAssignedID));
    }
    if (holdsControlCharacters(id)) {
        return Error(refused + "the assigned id \"" + escapeControls(id) + "\" holds control characters");
    }
    return {};
}

}  // namespace

ManagementApi::ManagementApi(registry::SettingsStore& settings, dns::ServerLocator& locator,
                             const client::Client& client, Clock& clock, beats::BeatsInspector& beats, HostFacts& host)
    : settings_(settings), locator_(locator), client_(client), clock_(clock), beats_(beats), host_(host) {}

Result<std::string> ManagementApi::RegisterAgent() {
    QO_ASSIGN_OR_RETURN(AgentFacts facts, gatherAgentFacts(host_, settings_));
    const RegisterAgentRequest body{.Hostname = std::move(facts.hostname),
                                    .NodeID = std::move(facts.nodeID),
                                    .OsType = kOsType,
                                    .OsVersion = std::move(facts.osVersion),
                                    .Version = std::string(config::AppVersion)};
    QO_ASSIGN_OR_WRAP(std::string encoded, encodeJson(body), "Could not encode data to JSON");

    QO_ASSIGN_OR_RETURN(client::Request request,
                        newRequest(locator_, "PUT", "/agent/register", std::move(encoded)));
    QO_ASSIGN_OR_RETURN(const client::Response response, perform(client_, std::move(request)));
    // Other success codes, such as 201 or 204, count as failures too.
    if (response.statusCode != kStatusOK) return remoteCallFailed(response.statusCode);

    QO_ASSIGN_OR_WRAP(RegisterAgentResponse answer, decodeJson<RegisterAgentResponse>(response.responseBytes),
                      "Could not decode data from response - invalid JSON");
    // Checked before it is returned, so neither caller can store or use a refused id.
    QO_TRY(checkAssignedID(answer.ID));
    // A member is not moved implicitly on return as a whole local is; without std::move the text
    // would be copied.
    return std::move(answer.ID);
}

Result<std::string> ManagementApi::getAssignedID() {
    // Any failure to read the id, whatever its cause, is taken as not registered.
    if (Result<std::string> stored = settings_.assignedID()) return stored;

    logger::Debug("Agent is not registered, registering now");
    QO_ASSIGN_OR_WRAP(std::string id, RegisterAgent(), "Could not register agent, trying again later");
    storeAssignedID(id);
    return id;
}

Outcome ManagementApi::resetAssignedID(int statusCode, std::string_view responseBytes) {
    // Success from this method means that the caller may go on, not that the id was replaced:
    // another status, an unreadable body, another code and a failed deletion all return it.
    if (statusCode != kStatusNotFound) return {};
    Result<std::optional<std::string>> code = decodeErrorCode(responseBytes);
    if (!code) {
        logger::Error("Could not decode JSON response (404): " + code.error().message());
        return {};
    }
    // An empty optional is unequal to any text, so an answer without a code leaves here too.
    if (*code != kOrchestratorNotFound) return {};

    logger::Debug("Agent not found - resetting assignedId");
    // The old id goes before the new one is requested, so a failed registration does not leave an
    // id behind that the server has disowned. If the deletion fails, no registration is sent.
    if (Outcome deleted = settings_.deleteAssignedID(); !deleted) {
        logger::Error("Could not delete registry key: " + deleted.error().message());
        return {};
    }
    QO_ASSIGN_OR_WRAP(std::string id, RegisterAgent(),
                      "Could not register agent, please try starting service again later");
    storeAssignedID(id);
    return {};
}

void ManagementApi::storeAssignedID(const std::string& id) {
    if (Outcome saved = settings_.saveAssignedID(id); !saved) {
        logger::Error("Could not save registry value: " + saved.error().message());
    }
    // Reached after a failed save too, since the registration itself has succeeded by then.
    logger::Debug("Agent registered, id: " + id);
}

}  // namespace qo::api
