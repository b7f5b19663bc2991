// Every owner of a Windows handle, declared once (Windows build only). A raw
// handle never outlives the statement that received it: it goes straight
// into one of these, which closes it on every path.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <windns.h>
#include <winhttp.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
#include <msiquery.h>
#undef ERROR

#include "common/unique_handle.h"

namespace qo {

// Handles that CreateFileW, FindFirstFileW and CreateToolhelp32Snapshot hand
// out fail as INVALID_HANDLE_VALUE, not null; null owns nothing either.
template <auto Close>
struct InvalidValueHandleTraits {
    using Handle = HANDLE;
    static Handle invalid() { return INVALID_HANDLE_VALUE; }
    static bool isValid(Handle handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    static void close(Handle handle) { Close(handle); }
};

namespace win_close {

template <class T>
inline void localFree(T* memory) {
    LocalFree(memory);
}
inline void freeEnvironmentStrings(wchar_t* block) { FreeEnvironmentStringsW(block); }
inline void certCloseStore(HCERTSTORE store) { CertCloseStore(store, 0); }
inline void dnsRecordListFree(PDNS_RECORD records) { DnsRecordListFree(records, DnsFreeRecordList); }
inline void closeSocket(SOCKET socket) { closesocket(socket); }
inline void cryptReleaseContext(HCRYPTPROV provider) { CryptReleaseContext(provider, 0); }

}  // namespace win_close

using UniqueRegKey = UniqueHandle<HandleTraits<HKEY, &RegCloseKey>>;
using UniqueServiceHandle = UniqueHandle<HandleTraits<SC_HANDLE, &CloseServiceHandle>>;
// Processes, threads, events: null when there is none.
using UniqueKernelHandle = UniqueHandle<HandleTraits<HANDLE, &CloseHandle>>;
// Files and tool-help snapshots.
using UniqueFileHandle = UniqueHandle<InvalidValueHandleTraits<&CloseHandle>>;
using UniqueFindHandle = UniqueHandle<InvalidValueHandleTraits<&FindClose>>;
using UniqueModule = UniqueHandle<HandleTraits<HMODULE, &FreeLibrary>>;
template <class T>
using UniqueLocalMemory = UniqueHandle<HandleTraits<T*, &win_close::localFree<T>>>;
using UniqueEnvironmentStrings = UniqueHandle<HandleTraits<wchar_t*, &win_close::freeEnvironmentStrings>>;
// Deletes the list's contents; its memory belongs to whoever allocated it.
using UniqueProcThreadAttributeList =
    UniqueHandle<HandleTraits<LPPROC_THREAD_ATTRIBUTE_LIST, &DeleteProcThreadAttributeList>>;
using UniqueEventSource = UniqueHandle<HandleTraits<HANDLE, &DeregisterEventSource>>;
using UniqueWinHttpHandle = UniqueHandle<HandleTraits<HINTERNET, &WinHttpCloseHandle>>;
using UniqueSocket = UniqueHandle<HandleTraits<SOCKET, &win_close::closeSocket, INVALID_SOCKET>>;
using UniqueAddrInfo = UniqueHandle<HandleTraits<ADDRINFOW*, &FreeAddrInfoW>>;
using UniqueDnsRecordList = UniqueHandle<HandleTraits<PDNS_RECORD, &win_close::dnsRecordListFree>>;
using UniqueCertStore = UniqueHandle<HandleTraits<HCERTSTORE, &win_close::certCloseStore>>;
using UniqueCryptMsg = UniqueHandle<HandleTraits<HCRYPTMSG, &CryptMsgClose>>;
using UniqueCertContext = UniqueHandle<HandleTraits<PCCERT_CONTEXT, &CertFreeCertificateContext>>;
using UniqueCertChain = UniqueHandle<HandleTraits<PCCERT_CHAIN_CONTEXT, &CertFreeCertificateChain>>;
using UniqueCryptProvider = UniqueHandle<HandleTraits<HCRYPTPROV, &win_close::cryptReleaseContext>>;
using UniqueCryptHash = UniqueHandle<HandleTraits<HCRYPTHASH, &CryptDestroyHash>>;
using UniqueMsiHandle = UniqueHandle<HandleTraits<MSIHANDLE, &MsiCloseHandle>>;

}  // namespace qo
