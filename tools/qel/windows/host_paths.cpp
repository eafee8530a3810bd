// The Windows host's file names for the SARIF log: drives, '\' and UNC names, the current folder
// and the full form of a name, each through the wide-character calls and back to UTF-8.
#include "qel/host_paths.h"

#include <string>
#include <windows.h>

namespace qel::tool {

namespace {

std::wstring wide_of(const std::string& text)
{
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    return wide;
}

std::string utf8_of(const std::wstring& wide)
{
    const int bytes = ::WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    ::WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), bytes, nullptr, nullptr);
    return text;
}

} // namespace

PathStyle host_path_style() { return PathStyle::Windows; }

std::string working_folder()
{
    const DWORD units = ::GetCurrentDirectoryW(0, nullptr);
    if (units == 0)
        return "";
    std::wstring folder(units, L'\0');
    const DWORD got = ::GetCurrentDirectoryW(units, folder.data());
    if (got == 0 || got >= units)
        return "";
    folder.resize(got);
    return utf8_of(folder);
}

std::string full_name(const std::string& name)
{
    const std::wstring wide = wide_of(name);
    const DWORD units = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (units == 0)
        return name;
    std::wstring full(units, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), units, full.data(), nullptr);
    if (got == 0 || got >= units)
        return name;
    full.resize(got);
    return utf8_of(full);
}

} // namespace qel::tool
