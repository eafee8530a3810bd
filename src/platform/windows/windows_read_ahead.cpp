// The system calls beneath the read-ahead and every other file operation.
#include "platform/windows/windows_read_ahead.h"

#include <algorithm>
#include <cstring>

namespace qel::windows {

namespace {

// Small enough for the DWORD count the system calls take and for the int that read_system returns;
// a larger request is cut to this, so one call may cover only part of it.
constexpr DWORD MOST_AT_ONCE = 1u << 30;

// One system read: the count, 0 at the end (a pipe whose writer has gone included), -1 on failure.
int read_system(HANDLE handle, std::uint8_t* buffer, std::size_t count)
{
    DWORD got = 0;
    if (::ReadFile(handle, buffer, static_cast<DWORD>(std::min<std::size_t>(count, MOST_AT_ONCE)), &got, nullptr))
        return static_cast<int>(got);
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

} // namespace

std::int64_t WindowsSource::read_once(HANDLE handle, std::uint8_t* buffer, std::size_t count)
{
    return read_system(handle, buffer, count);
}

std::int64_t WindowsSource::move(HANDLE handle, std::int64_t offset, int method)
{
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    // Method 2 measures from the end of the file, any other value from its start.
    if (!::SetFilePointerEx(handle, distance, &position, method == 2 ? FILE_END : FILE_BEGIN))
        return -1;
    return position.QuadPart;
}

int read_whole(HANDLE handle, std::uint8_t* buffer, std::size_t count)
{
    return qel::read_whole<WindowsSource>(handle, buffer, count);
}

int write_whole(HANDLE handle, const std::uint8_t* buffer, std::size_t count)
{
    std::size_t total = 0;
    // A count of 0 makes no system call and gives 0.
    while (total < count) {
        DWORD put = 0;
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(count - total, MOST_AT_ONCE));
        const bool done = ::WriteFile(handle, buffer + total, asked, &put, nullptr);
        total += put;
        // Bytes placed before a failure still count: 60 of 100 placed, then a refusal, gives 60,
        // so callers must compare the result with count.
        if (!done)
            return total == 0 ? -1 : static_cast<int>(total);
        // A write that succeeds but places nothing would otherwise repeat forever.
        if (put == 0)
            break;
    }
    return static_cast<int>(total);
}

} // namespace qel::windows
