/*
 * Looks up SRV records through the Windows DNS API and converts them to the SRV structs that
 * discovery uses. The query name is built from service, protocol and domain, the returned list is
 * filtered down to the records that answer it, and each one is copied out before the list goes
 * away. A failed query becomes an error that names the looked-up host.
 */
#include <windows.h>
#include <windns.h>
#undef ERROR

#include <utility>

#include "common/outside_text.h"
#include "common/win_handles.h"
#include "common/wide.h"
#include "common/windows_error.h"
#include "dns/windows_network.h"

namespace qo::dns {
namespace {

constexpr WORD kTypeSRV = 33;  // DNS_TYPE_SRV
// The section sits in the low two bits of the record's flags: a value of 0x2009 masked with 3
// gives 1, the answer section.
constexpr DWORD dnsSectionMask = 3;
constexpr DWORD kSectionQuestion = 0;
constexpr DWORD kSectionAnswer = 1;
constexpr DNS_STATUS kHostNotFound = 11001;  // WSAHOST_NOT_FOUND
// DnsQuery_W reports an NXDOMAIN answer with this code rather than 11001.
constexpr DNS_STATUS kNameError = 9003;  // DNS_ERROR_RCODE_NAME_ERROR


// The answers that belong to the question; local records come back in the
// question section, and an SRV record behind a CNAME has another owner.
std::vector<const DNS_RECORDW*> validRecords(const DNS_RECORDW* records, WORD type, std::wstring name) {
    std::vector<const DNS_RECORDW*> valid;
    for (const DNS_RECORDW* r = records; r != nullptr; r = r->pNext) {
        const DWORD section = r->Flags.DW & dnsSectionMask;
        if ((section == kSectionAnswer || section == kSectionQuestion) && r->wType == type &&
            DnsNameCompare_W(r->pName, name.data())) {
            valid.push_back(r);
        }
    }
    return valid;
}

}  // namespace

Result<std::vector<SRV>> lookupSRV(const std::string& service, const std::string& protocol, const std::string& domain) {
    const std::string name = srvQueryName(service, protocol, domain);
    const std::wstring wideName = toWide(name);

    // The filter below returns pointers into this list, so it has to stay alive until the last
    // record is converted.
    UniqueDnsRecordList records;
    const DNS_STATUS status =
        DnsQuery_W(wideName.c_str(), kTypeSRV, DNS_QUERY_STANDARD, nullptr, records.put(), nullptr);
    if (status != 0) {
        // Both codes get the same short text, so a name that does not exist reads alike whichever
        // one the system reports.
        const bool noSuchHost = status == kHostNotFound || status == kNameError;
        Error cause = noSuchHost ? Error("no such host")
                                 : Error::wrap("dnsquery", systemError(static_cast<unsigned long>(status)));
        return Error::wrap("lookup " + escapeControls(name), std::move(cause));
    }

    std::vector<SRV> found;
    // A query that succeeds but has no matching record yields an empty vector, not an error.
    for (const DNS_RECORDW* r : validRecords(reinterpret_cast<const DNS_RECORDW*>(records.get()), kTypeSRV, wideName)) {
        const DNS_SRV_DATAW& data = r->Data.SRV;
        found.push_back(SRV{
            .Target = absDomainName(data.pNameTarget ? fromWide(data.pNameTarget) : std::string()),
            .Port = data.wPort,
            .Priority = data.wPriority,
            .Weight = data.wWeight,
            .TTL = r->dwTtl,
        });
    }
    return found;
}

}  // namespace qo::dns
