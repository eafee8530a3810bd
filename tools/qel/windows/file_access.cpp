// The companion's inputs and outputs on Windows: inputs opened with the wide-character calls, so
// that a failure can say why, then read through the host's file services; the few calls the shared
// output is built on. Reasons are given in the words the Linux build uses, so that both print the
// same bytes.
#include "qel/file_access.h"
#include "qel/file_host.h"

#include "platform/windows/host_files.h"
#include "platform/windows/wide_name.h"
#include "platform/windows/windows_read_ahead.h"

#include <windows.h>

namespace qel::tool {

namespace {

// The C library's texts for the reasons a file cannot be opened on Linux.
std::string reason_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return "No such file or directory";
    case ERROR_ACCESS_DENIED:
        return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "Device or resource busy";
    case ERROR_FILENAME_EXCED_RANGE:
        return "File name too long";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "No space left on device";
    default:
        return "Input/output error";
    }
}

std::wstring wide_path(const std::string& name)
{
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring path(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), path.data(), units);
    return path;
}

bool is_folder(const std::string& name)
{
    const DWORD attributes = ::GetFileAttributesW(wide_path(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode);
}

// Which file a name is, by the volume and the file's index on it; false where it names none.
bool identity_of(HANDLE handle, std::uint64_t& device, std::uint64_t& inode)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &information))
        return false;
    device = information.dwVolumeSerialNumber;
    inode = (std::uint64_t { information.nFileIndexHigh } << 32) | information.nFileIndexLow;
    return true;
}

// Opens the name, or takes standard input for "-"; a folder or a console is no input.
HANDLE open_input(const std::string& name, std::string& error)
{
    if (name == STANDARD_STREAM) {
        const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
        if (is_console(input)) {
            error = TERMINAL_INPUT_REFUSAL;
            return INVALID_HANDLE_VALUE;
        }
        HANDLE copy = INVALID_HANDLE_VALUE;
        if (!::DuplicateHandle(
                ::GetCurrentProcess(), input, ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
            error = reason_of(::GetLastError());
        return copy;
    }
    // Linux opens a folder and then fails to read it.
    if (is_folder(name)) {
        error = "Is a directory";
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = ::CreateFileW(wide_path(name).c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
        nullptr);
    if (file == INVALID_HANDLE_VALUE)
        error = reason_of(::GetLastError());
    return file;
}

} // namespace

Input::Input(HostFiles& files, const std::string& name)
    : files_(files)
{
    const HANDLE file = open_input(name, error);
    if (file == INVALID_HANDLE_VALUE)
        return;
    regular = identity_of(file, device, inode);
    LARGE_INTEGER length {};
    if (regular && ::GetFileSizeEx(file, &length))
        size = static_cast<std::uint64_t>(length.QuadPart);
    handle = files.adopt_for_reading(file);
    if (handle < 0)
        error = NO_BUFFER_FREE;
}

namespace host {

bool names_folder(const std::string& name) { return is_folder(name); }

bool identity_of_name(const std::string& name, std::uint64_t& device, std::uint64_t& inode)
{
    const HANDLE file
        = ::CreateFileW(wide_path(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = identity_of(file, device, inode);
    ::CloseHandle(file);
    return known;
}

void clear_error() { ::SetLastError(ERROR_SUCCESS); }

bool error_recorded() { return ::GetLastError() != ERROR_SUCCESS; }

std::string error_reason() { return reason_of(::GetLastError()); }

std::size_t name_length(const std::string& name) { return wide_path(name).size(); }

const char* const NAME_UNITS = "UTF-16 units";

std::string create_refusal(const std::string& name)
{
    if (windows::create_refused_planted_link())
        return "leads through a link in a folder others may write to; it is not followed";
    // The host leaves a table with the read-only attribute alone by its own rule.
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide_path(name).c_str());
    ::SetLastError(error);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return std::string(READ_ONLY_REFUSAL);
    return "";
}

bool output_is_terminal() { return is_console(::GetStdHandle(STD_OUTPUT_HANDLE)); }

bool write_standard_output(std::string_view bytes)
{
    const int written = windows::write_whole(
        ::GetStdHandle(STD_OUTPUT_HANDLE), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return written == static_cast<int>(bytes.size());
}

} // namespace host

} // namespace qel::tool
