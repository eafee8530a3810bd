// Staged file names: fresh for every attempt, so that no number of killed runs uses them up, and
// held open while in use, so that a later run can tell a leftover from a file another run writes.
#include "platform/windows/staged_names.h"

#include <cwchar>
#include <iterator>

namespace qel::windows {

namespace {

constexpr wchar_t EXTENSION[] = L".QNW";
constexpr std::size_t DIGITS = 8;
// Each attempt draws new bits; only another file of the same name makes one fail.
constexpr int ATTEMPTS = 64;

// The clock, the process and a count: they differ between any two attempts of any two runs.
unsigned fresh_bits()
{
    static unsigned counter = 0;
    LARGE_INTEGER now {};
    ::QueryPerformanceCounter(&now);
    unsigned bits = static_cast<unsigned>(now.QuadPart) ^ static_cast<unsigned>(now.QuadPart >> 32);
    bits = bits * 2654435761u ^ ::GetCurrentProcessId() << 16 ^ ++counter * 40503u;
    return bits ^ bits >> 15;
}

bool is_hex_digit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'); }

// Opened for deletion, sharing nothing: refused while a live run has the file open.
void remove_if_left_over(const wchar_t* path)
{
    const HANDLE file = ::CreateFileW(
        path, DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION information;
    const DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
    if (::GetFileInformationByHandle(file, &information) && (information.dwFileAttributes & not_plain) == 0) {
        FILE_DISPOSITION_INFO remove { TRUE };
        ::SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
    }
    ::CloseHandle(file);
}

} // namespace

bool is_staged_name(const wchar_t* name)
{
    for (std::size_t at = 0; at < DIGITS; ++at) {
        if (!is_hex_digit(name[at]))
            return false;
    }
    return std::wcscmp(name + DIGITS, EXTENSION) == 0;
}

HANDLE make_staged_file(const wchar_t* folder, DWORD attributes, wchar_t* path, std::size_t path_units)
{
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        const int units = std::swprintf(path, path_units, L"%ls%08X%ls", folder, fresh_bits(), EXTENSION);
        if (units < 0) {
            ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE file = ::CreateFileW(
            path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

void remove_left_over_staged_files(const wchar_t* folder)
{
    wchar_t path[MAX_PATH_UNITS];
    if (std::swprintf(path, std::size(path), L"%ls*%ls", folder, EXTENSION) < 0)
        return;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileExW(path, FindExInfoStandard, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && is_staged_name(found.cFileName)
            && std::swprintf(path, std::size(path), L"%ls%ls", folder, found.cFileName) >= 0)
            remove_if_left_over(path);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

} // namespace qel::windows
