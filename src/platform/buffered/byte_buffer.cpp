// The byte buffer's growth, reads, writes and moves.
#include "platform/buffered/byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qel {

// Grows the storage without touching size_ or position_, at least doubling it so that many small
// writes seldom reallocate: from 256 bytes, a request for 300 gives 512.
bool ByteBuffer::reserve(std::size_t size)
{
    if (size > LIMIT)
        return false;
    if (size <= capacity_)
        return true;
    const std::size_t capacity = std::min(LIMIT, std::max({ size, 2 * capacity_, std::size_t { 256 } }));
    void* grown = std::realloc(data_, capacity);
    // A failed realloc leaves the old block valid, so data_ and its bytes stay as they were.
    if (!grown)
        return false;
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = capacity;
    return true;
}

std::uint8_t* ByteBuffer::room_for(std::size_t size)
{
    // Freed first, so realloc has no old bytes to copy.
    clear();
    return reserve(size) ? data_ : nullptr;
}

int ByteBuffer::write(const std::uint8_t* bytes, std::size_t count)
{
    // Testing count first keeps the sum from wrapping.
    if (count > LIMIT || !reserve(position_ + count))
        return -1;
    if (count > 0)
        std::memcpy(data_ + position_, bytes, count);
    position_ += count;
    size_ = std::max(size_, position_);
    return static_cast<int>(count);
}

int ByteBuffer::read(std::uint8_t* bytes, std::size_t count)
{
    // A seek may leave the position past size_, where the subtraction would wrap; such a read
    // gives 0.
    const std::size_t taken = position_ < size_ ? std::min(count, size_ - position_) : 0;
    if (taken > 0)
        std::memcpy(bytes, data_ + position_, taken);
    position_ += taken;
    return static_cast<int>(taken);
}

std::int64_t ByteBuffer::seek(std::int64_t offset, int from)
{
    const std::int64_t base = from == FROM_START ? 0
        : from == FROM_POSITION                  ? static_cast<std::int64_t>(position_)
                                                 : static_cast<std::int64_t>(size_);
    const std::int64_t position = base + offset;
    if (position < 0 || static_cast<std::uint64_t>(position) > LIMIT)
        return -1;
    const auto at = static_cast<std::size_t>(position);
    if (at > size_ && !reserve(at))
        return -1;
    // size_ stays until a write: with 10 bytes held, seeking to 15 and writing 2 makes it 17.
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

} // namespace qel
