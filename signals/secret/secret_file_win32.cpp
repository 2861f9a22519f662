// A secret file on Windows (the webhook's token, a feed's password):
// readable and writable by no one but its owner, the user running the
// program, SYSTEM and the Administrators, as far as the file's access list
// (its DACL) says. What Windows does not keep there (a
// backup operator's privilege, a share's own rights) no program can see.
#include "signals/secret/secret_file.h"

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <memory>
#include <string>

#include "text/outside_text.h"
#include "text/path_text.h"
#include "text/wide_text.h"

namespace tavirel::secrets {

namespace {

struct LocalFree {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
struct CloseFile {
    void operator()(HANDLE file) const { ::CloseHandle(file); }
};
using File = std::unique_ptr<void, CloseFile>;

std::string utf8(const std::wstring& wide) {
    return text::utf8Text(wide);
}

std::string systemError(DWORD error) {
    wchar_t* message = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalFree> owned(message);
    std::string text = length > 0 ? utf8(std::wstring(message, length)) : "error " + std::to_string(error);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
        text.pop_back();
    return text;
}

// Rights that let the holder learn the token: reading it, changing it (to
// one of their own), or changing who may.
constexpr ACCESS_MASK kRevealing = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_READ |
                                   GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER;

// The user this program runs as.
std::unique_ptr<char[]> currentUser() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    const File owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return nullptr;
    auto buffer = std::make_unique<char[]>(size);
    if (!::GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) return nullptr;
    return buffer;
}

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return ::IsWellKnownSid(sid, type) != FALSE;
}

std::string nameOf(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameLength = 256;
    DWORD domainLength = 256;
    SID_NAME_USE use;
    if (::LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use))
        return utf8(domainLength > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name));
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return "an unknown account";
    const std::unique_ptr<wchar_t, LocalFree> owned(text);
    return utf8(text);
}

// Empty when only those who may hold the token can reach it; otherwise who
// else can.
std::string othersWhoCanRead(const std::wstring& path, std::string& error) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                                 OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                 &owner, nullptr, &dacl, nullptr, &descriptor);
    if (status != ERROR_SUCCESS) {
        error = systemError(status);
        return {};
    }
    const std::unique_ptr<void, LocalFree> owned(descriptor);
    // No list at all grants everyone everything.
    if (dacl == nullptr) return "everyone (the file has no access list)";
    const auto user = currentUser();
    if (!user) {
        error = "cannot tell which user this program runs as";
        return {};
    }
    const PSID self = reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid;
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!::GetAce(dacl, index, &entry)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // An entry only for what is made inside it applies to no file.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kRevealing) == 0) continue;
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (::EqualSid(sid, self) || (owner != nullptr && ::EqualSid(sid, owner)) ||
            isWellKnown(sid, WinLocalSystemSid) || isWellKnown(sid, WinBuiltinAdministratorsSid) ||
            isWellKnown(sid, WinCreatorOwnerSid))
            continue;
        return nameOf(sid);
    }
    return {};
}

}  // namespace

ReadSecret readWholeFile(const std::string& path, const std::string& named, std::size_t most, bool secret) {
    const std::wstring wide = text::widePath(path);
    const HANDLE opened = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return {std::nullopt, "cannot open " + named + ": " + systemError(::GetLastError())};
    const File file(opened);
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return {std::nullopt, named + " is not a regular file"};
    if (secret) {
        std::string error;
        const std::string others = othersWhoCanRead(wide, error);
        if (!error.empty()) return {std::nullopt, "cannot read who may open " + named + ": " + error};
        if (!others.empty()) {
            return {std::nullopt, named + " can be read or written by others (" + text::forLog(others) +
                                      "): let only your own account reach it"};
        }
    }
    const std::string tooLong = named + " is longer than " + std::to_string(most) + " bytes";
    std::string content(most + 1, '\0');
    std::size_t length = 0;
    while (length < content.size()) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), content.data() + length, static_cast<DWORD>(content.size() - length),
                        &got, nullptr))
            return {std::nullopt, "cannot read " + named + ": " + systemError(::GetLastError())};
        if (got == 0) break;
        length += got;
    }
    if (length > most) return {std::nullopt, tooLong};
    content.resize(length);
    return {std::move(content), {}};
}

}  // namespace tavirel::secrets
