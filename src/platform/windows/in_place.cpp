// The in-place rewrite on Windows, and how the old bytes are kept for it.
#include "platform/windows/in_place.h"

#include "platform/windows/windows_read_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qel::windows {

namespace {

bool move_to(HANDLE file, std::size_t position)
{
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(position);
    return ::SetFilePointerEx(file, distance, nullptr, FILE_BEGIN);
}

// Writes from the start of the file; gives how many bytes were placed.
std::size_t write_from_start(HANDLE file, const std::uint8_t* bytes, std::size_t count)
{
    if (!move_to(file, 0))
        return 0;
    const int placed = count > 0 ? write_whole(file, bytes, count) : 0;
    return placed > 0 ? static_cast<std::size_t>(placed) : 0;
}

bool set_length(HANDLE file, std::size_t length) { return move_to(file, length) && ::SetEndOfFile(file); }

} // namespace

bool keep_file(ByteBuffer& buffer, HANDLE file)
{
    LARGE_INTEGER length {};
    if (!::GetFileSizeEx(file, &length) || length.QuadPart < 0
        || static_cast<std::uint64_t>(length.QuadPart) > ByteBuffer::LIMIT || !move_to(file, 0))
        return false;
    const auto size = static_cast<std::size_t>(length.QuadPart);
    std::uint8_t* room = buffer.room_for(size);
    if (!room)
        return false;
    const int got = size > 0 ? read_whole(file, room, size) : 0;
    if (got < 0) {
        buffer.clear();
        return false;
    }
    buffer.filled(static_cast<std::size_t>(got)); // shorter meanwhile: what is there is what is kept
    return true;
}

bool rewrite_in_place(HANDLE file, const ByteBuffer& old, const ByteBuffer& content)
{
    const std::size_t placed = write_from_start(file, content.data(), content.size());
    bool whole = placed == content.size();
    // Cut only once the new bytes are all there, so the file is never shorter than either content.
    const bool cut = whole && content.size() < old.size();
    whole = whole && set_length(file, content.size());
    whole = whole && ::FlushFileBuffers(file);
    if (whole)
        return true;
    // Only what was written over needs its old bytes back.
    const std::size_t changed = cut ? old.size() : std::min(placed, old.size());
    write_from_start(file, old.data(), changed);
    set_length(file, old.size());
    ::FlushFileBuffers(file);
    return false;
}

} // namespace qel::windows
