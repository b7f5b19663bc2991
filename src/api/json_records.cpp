/*
 * Binds the API's records to their JSON keys and gives the rest of the program encodeJson and
 * decodeJson over them. One field list serves either direction: for a request it fixes the order
 * in which members are written, for an answer the keys that are matched. The function templates
 * are defined here and instantiated at the end for the records in use, while decodeErrorCode reads
 * a single member without a record.
 */
#include <tuple>
#include <utility>

#include "api/json.h"
#include "api/json_codec.h"

namespace qo::api {
namespace json {

template <>
struct FieldsOf<RegisterAgentRequest> {
    using R = RegisterAgentRequest;
    static constexpr std::tuple list{Field{"hostname", &R::Hostname}, Field{"node_id", &R::NodeID},
                                     Field{"os_type", &R::OsType}, Field{"os_version", &R::OsVersion},
                                     Field{"version", &R::Version}};
};

template <>
struct FieldsOf<RegisterAgentResponse> {
    static constexpr std::tuple list{Field{"id", &RegisterAgentResponse::ID}};
};

template <>
struct FieldsOf<PutStatusRequestAgent> {
    using R = PutStatusRequestAgent;
    static constexpr std::tuple list{Field{"version", &R::Version}, Field{"state", &R::State}};
};

template <>
struct FieldsOf<PutStatusRequest> {
    using R = PutStatusRequest;
    // Agents becomes an object with sorted keys, its values written through the field list of
    // PutStatusRequestAgent; a host without channels sends null for the last key, not [].
    static constexpr std::tuple list{Field{"hostname", &R::Hostname},   Field{"node_id", &R::NodeID},
                                     Field{"os_type", &R::OsType},      Field{"os_version", &R::OsVersion},
                                     Field{"version", &R::Version},     Field{"agents", &R::Agents},
                                     Field{"win_evt_channels", &R::EventLogChannels}};
};

template <>
struct FieldsOf<PutStatusResponseAgentDetail> {
    using R = PutStatusResponseAgentDetail;
    // Matching ignores letter case but not underscores, so "configversion" would fill
    // ConfigVersion and "config_version" would be ignored.
    static constexpr std::tuple list{Field{"configVersion", &R::ConfigVersion}, Field{"version", &R::Version},
                                     Field{"state", &R::State}};
};

template <>
struct FieldsOf<PutStatusResponseAgent> {
    using R = PutStatusResponseAgent;
    static constexpr std::tuple list{Field{"insecure_skip_verify", &R::InsecureSkipVerify},
                                     Field{"check_interval_seconds", &R::CheckInterval},
                                     Field{"agents", &R::Agents}};
};

template <>
struct FieldsOf<PutStatusResponse> {
    using R = PutStatusResponse;
    static constexpr std::tuple list{Field{"version", &R::Version}, Field{"update_url", &R::UpdateURL},
                                     Field{"agent", &R::Agent}};
};

template <>
struct FieldsOf<GetAgentConfigResponse> {
    static constexpr std::tuple list{Field{"config", &GetAgentConfigResponse::Config}};
};

}  // namespace json

template <class Record>
Result<std::string> encodeJson(const Record& record) {
    return json::encode(record);
}

template <class Record>
Result<Record> decodeJson(std::string_view body) {
    // parseObject has turned away a bare null by now, which fromJson alone would accept and leave
    // the record empty.
    QO_ASSIGN_OR_RETURN(const json::Json document, json::parseObject(body));
    Record record{};
    QO_TRY(json::fromJson(document, record));
    return record;
}

// Keeps two cases apart for resetAssignedID: a body that is no JSON object is an error, while an
// object without a text code, such as {"code":7}, gives an empty optional.
Result<std::optional<std::string>> decodeErrorCode(std::string_view body) {
    QO_ASSIGN_OR_RETURN(const json::Json document, json::parseObject(body));
    const auto code = document.find("code");
    if (code == document.end() || !code->is_string()) return std::optional<std::string>();
    return std::optional<std::string>(code->get<std::string>());
}

// Another source file can link only against the instantiations listed here, so a new record needs
// its line besides its field list.
template Result<std::string> encodeJson(const RegisterAgentRequest&);
template Result<std::string> encodeJson(const PutStatusRequest&);
template Result<RegisterAgentResponse> decodeJson(std::string_view);
template Result<PutStatusResponse> decodeJson(std::string_view);
template Result<GetAgentConfigResponse> decodeJson(std::string_view);

}  // namespace qo::api
