// The management server's answers to registration, status report and config
// fetch, and the error code of a refusal, through the codec the agent uses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/api.h"
#include "api/json.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const bool registration = qo::api::decodeJson<qo::api::RegisterAgentResponse>(body).ok();
    const bool status = qo::api::decodeJson<qo::api::PutStatusResponse>(body).ok();
    const bool config = qo::api::decodeJson<qo::api::GetAgentConfigResponse>(body).ok();
    const bool object = qo::api::decodeErrorCode(body).ok();
    // Each decoder takes a body only when it is a JSON object.
    qo::fuzz::check(object || !(registration || status || config), "a decoded answer is a JSON object");
    return 0;
}
