// The JSON bodies of the management server API, written and read under the
// rules of json_codec.h. A failure's message says what was wrong; callers
// add their own context.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api/api.h"
#include "common/result.h"

namespace qo::api {

// For RegisterAgentRequest and PutStatusRequest.
template <class Record>
Result<std::string> encodeJson(const Record& record);

// For RegisterAgentResponse, PutStatusResponse and GetAgentConfigResponse.
template <class Record>
Result<Record> decodeJson(std::string_view body);

// The member "code", in exactly that spelling, when it is a string; nullopt
// when it is absent or of another type. An error when the body is not a
// JSON object.
Result<std::optional<std::string>> decodeErrorCode(std::string_view body);

}  // namespace qo::api
