// Telling a device's name from a file's, as Windows does: by the base name up to its first dot,
// trailing blanks dropped, whatever folder it is named in.
#include "platform/windows/device_name.h"

#include <cwchar>
#include <cwctype>

namespace qel::windows {

namespace {

constexpr const wchar_t* PLAIN_DEVICES[] = { L"NUL", L"CON", L"PRN", L"AUX", L"CONIN$", L"CONOUT$" };
constexpr const wchar_t* NUMBERED_DEVICES[] = { L"COM", L"LPT" }; // followed by a digit 1 to 9

bool same_letters(const wchar_t* a, const wchar_t* b, std::size_t units)
{
    for (std::size_t at = 0; at < units; ++at) {
        if (std::towupper(a[at]) != std::towupper(b[at]))
            return false;
    }
    return true;
}

bool names_device(const wchar_t* stem, std::size_t units)
{
    for (const wchar_t* device : PLAIN_DEVICES) {
        if (std::wcslen(device) == units && same_letters(stem, device, units))
            return true;
    }
    for (const wchar_t* device : NUMBERED_DEVICES) {
        if (units == 4 && same_letters(stem, device, 3) && stem[3] >= L'1' && stem[3] <= L'9')
            return true;
    }
    return false;
}

} // namespace

bool is_device_name(const wchar_t* path)
{
    if (std::wcsncmp(path, L"\\\\.\\", 4) == 0)
        return true;
    const wchar_t* base = path;
    for (const wchar_t* at = path; *at; ++at) {
        if (*at == L'\\' || *at == L'/' || *at == L':')
            base = at + 1;
    }
    std::size_t units = std::wcscspn(base, L".");
    while (units > 0 && (base[units - 1] == L' '))
        --units;
    return names_device(base, units);
}

} // namespace qel::windows
