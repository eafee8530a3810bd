// The walk along a path's folders that finds a link in a folder others may write to. Each step is
// compared with where the system says it leads: a name that leads elsewhere than its folder's own
// entry of that name (its long name) is a link, whether the file system marks it as one (Windows)
// or not (Wine).
#include "platform/windows/link_rule.h"

#include "platform/windows/staged_names.h"

#include <cwchar>
#include <initializer_list>
#include <windows.h>

#include <aclapi.h> // after windows.h, whose types they use
#include <sddl.h>

namespace qel::windows {

namespace {

// The rights that let a holder add a name to a folder.
constexpr ACCESS_MASK ADDS_NAMES = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | GENERIC_WRITE | GENERIC_ALL;

bool is_sid(PSID sid, const char* text)
{
    PSID known = nullptr;
    if (!::ConvertStringSidToSidA(text, &known))
        return false;
    const bool same = ::EqualSid(sid, known);
    ::LocalFree(known);
    return same;
}

// SYSTEM, Administrators, CREATOR OWNER (a placeholder for the owner) and the installer service.
bool is_trusted(PSID sid)
{
    for (const char* text : { "S-1-5-18", "S-1-5-32-544", "S-1-3-0",
             "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464" }) {
        if (is_sid(sid, text))
            return true;
    }
    return false;
}

bool is_runner(PSID sid)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    alignas(TOKEN_USER) unsigned char user[256];
    DWORD size = 0;
    const bool known = ::GetTokenInformation(token, TokenUser, user, sizeof user, &size);
    ::CloseHandle(token);
    return known && ::EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
}

// Whether anyone but the runner, the owner and the trusted may add a name to the folder. A folder
// whose access list cannot be read counts as one others may write to.
bool others_may_add_to(const wchar_t* folder)
{
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
            &owner, nullptr, &list, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return true;
    bool others = list == nullptr; // no list: everyone may do anything
    for (DWORD index = 0; list && !others && index < list->AceCount; ++index) {
        void* entry = nullptr;
        if (!::GetAce(list, index, &entry))
            continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = &allowed->SidStart;
        others = (allowed->Mask & ADDS_NAMES) != 0 && !(owner && ::EqualSid(sid, owner)) && !is_trusted(sid)
            && !is_runner(sid);
    }
    ::LocalFree(descriptor);
    return others;
}

// Where the name leads, in the "\\?\" form; false where it leads to nothing.
bool final_path(const wchar_t* name, wchar_t* path)
{
    const HANDLE file
        = ::CreateFileW(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const DWORD units = ::GetFinalPathNameByHandleW(file, path, MAX_PATH_UNITS, FILE_NAME_NORMALIZED);
    ::CloseHandle(file);
    return units > 0 && units < MAX_PATH_UNITS;
}

bool same_path(const wchar_t* a, const wchar_t* b)
{
    return ::CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// The path with every short name made long, in the "\\?\" form. Some systems (Wine) make long
// names only of a path without that prefix, so a drive's path is also asked without it.
bool long_name(const wchar_t* path, wchar_t* long_form)
{
    const bool drive_path = std::wcsncmp(path, L"\\\\?\\", 4) == 0 && path[4] && path[5] == L':';
    const wchar_t* asked = drive_path ? path + 4 : path;
    wchar_t* answer = drive_path ? long_form + 4 : long_form;
    const DWORD units = ::GetLongPathNameW(asked, answer, static_cast<DWORD>(MAX_PATH_UNITS - 4));
    if (units == 0 || units >= MAX_PATH_UNITS - 4)
        return false;
    std::wmemcpy(long_form, path, drive_path ? 4 : 0);
    return true;
}

// Where the folders of the path begin: after "\\?\C:\" or "\\?\UNC\server\share\".
std::size_t root_length(const wchar_t* path)
{
    const bool shared = std::wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0;
    std::size_t at = shared ? 8 : 4;
    for (int separators = shared ? 2 : 1; path[at] && separators > 0; ++at)
        separators -= path[at] == L'\\';
    return at;
}

} // namespace

bool leads_through_planted_link(const wchar_t* path)
{
    static wchar_t step[MAX_PATH_UNITS], reached[MAX_PATH_UNITS], folder[MAX_PATH_UNITS], expected[MAX_PATH_UNITS],
        long_form[MAX_PATH_UNITS];
    const std::size_t length = std::wcslen(path);
    std::size_t end = root_length(path);
    if (end >= length || length >= MAX_PATH_UNITS)
        return false;
    std::wmemcpy(step, path, end);
    step[end] = L'\0';
    if (!final_path(step, folder))
        return false;
    while (end < length) {
        const std::size_t start = end;
        while (end < length && path[end] != L'\\')
            ++end;
        std::wmemcpy(step, path, end);
        step[end] = L'\0';
        if (!final_path(step, reached))
            return false; // nothing further is there to lead anywhere
        const std::size_t folder_units = std::wcslen(folder);
        const wchar_t* separator = folder_units > 0 && folder[folder_units - 1] == L'\\' ? L"" : L"\\";
        std::swprintf(expected, MAX_PATH_UNITS, L"%ls%ls%.*ls", folder, separator, static_cast<int>(end - start),
            path + start);
        // A short name (PROGRA~1) leads to its long one, as a link would: both are the entry's.
        const wchar_t* entry = long_name(expected, long_form) ? long_form : expected;
        if (!same_path(entry, reached) && others_may_add_to(folder))
            return true;
        std::wcscpy(folder, reached);
        end += end < length; // past the separator
    }
    return false;
}

} // namespace qel::windows
