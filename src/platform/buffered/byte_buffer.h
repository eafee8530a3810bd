// Bytes in memory with a position as a file has one, for the hosts that keep a table's old bytes
// before writing it in place and hold a new content until it is written: POSIX and Windows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

class ByteBuffer {
public:
    // The most a kept old file or a new content may hold; a table file is far smaller.
    static constexpr std::size_t LIMIT = std::size_t { 16 } * 1024 * 1024;
    // Where seek counts from; both hosts number their own methods so (SEEK_SET, FILE_BEGIN, ...).
    static constexpr int FROM_START = 0;
    static constexpr int FROM_POSITION = 1;
    static constexpr int FROM_END = 2;

    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() { clear(); }

    // Empties the buffer and gives room for size bytes to be filled, then told by filled(); null
    // when memory or LIMIT does not allow it.
    std::uint8_t* room_for(std::size_t size);
    void filled(std::size_t size) { size_ = size; }

    // Gives count, or -1 when memory or LIMIT does not allow it.
    int write(const std::uint8_t* bytes, std::size_t count);
    int read(std::uint8_t* bytes, std::size_t count);
    // Gives the new position, or -1 for a position before the start or past LIMIT.
    std::int64_t seek(std::int64_t offset, int from);
    void clear();

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    bool reserve(std::size_t size);

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t position_ = 0;
};

} // namespace qel
