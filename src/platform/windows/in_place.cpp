// The in-place rewrite on Windows and the memory it keeps the old and the new bytes in.
#include "platform/windows/in_place.h"

#include "platform/windows/read_ahead.h"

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

bool ByteBuffer::reserve(std::size_t size)
{
    if (size > LIMIT)
        return false;
    if (size <= capacity_)
        return true;
    const std::size_t capacity = std::min(LIMIT, std::max({ size, 2 * capacity_, std::size_t { 256 } }));
    void* grown = std::realloc(data_, capacity);
    if (!grown)
        return false;
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = capacity;
    return true;
}

bool ByteBuffer::keep_file(HANDLE file)
{
    clear();
    LARGE_INTEGER length {};
    if (!::GetFileSizeEx(file, &length) || length.QuadPart < 0
        || !reserve(static_cast<std::size_t>(length.QuadPart)) || !move_to(file, 0))
        return false;
    const int got = length.QuadPart > 0 ? read_whole(file, data_, static_cast<std::size_t>(length.QuadPart)) : 0;
    if (got < 0) {
        clear();
        return false;
    }
    size_ = static_cast<std::size_t>(got); // shorter meanwhile: what is there is what is kept
    return true;
}

int ByteBuffer::write(const std::uint8_t* bytes, std::size_t count)
{
    if (count > LIMIT || !reserve(position_ + count))
        return -1;
    if (count > 0)
        std::memcpy(data_ + position_, bytes, count);
    position_ += count;
    size_ = std::max(size_, position_);
    return static_cast<int>(count);
}

std::int64_t ByteBuffer::seek(std::int64_t offset, DWORD method)
{
    const std::int64_t base = method == FILE_BEGIN ? 0
        : method == FILE_CURRENT                   ? static_cast<std::int64_t>(position_)
                                                   : static_cast<std::int64_t>(size_);
    const std::int64_t position = base + offset;
    if (position < 0 || static_cast<std::size_t>(position) > LIMIT)
        return -1;
    const auto at = static_cast<std::size_t>(position);
    if (at > size_ && !reserve(at))
        return -1;
    if (at > size_)
        std::memset(data_ + size_, 0, at - size_); // a hole reads as zeros
    position_ = at;
    return position;
}

void ByteBuffer::clear()
{
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = position_ = 0;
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
