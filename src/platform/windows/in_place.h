// Rewriting a file where it is on Windows, for a table that has other names (hard links) a move
// would leave holding the old bytes: the old bytes are kept first, so that after the rewrite the
// file holds either all of the new bytes or all of the old.
#pragma once

#include <cstddef>
#include <cstdint>
#include <windows.h>

namespace qel::windows {

// Bytes in memory that grow as they are written, with a position as a file has one.
class ByteBuffer {
public:
    // The most a kept old file or a new content may hold; a table file is far smaller.
    static constexpr std::size_t LIMIT = std::size_t { 16 } * 1024 * 1024;

    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() { clear(); }

    // False, and nothing kept, when the file cannot be read whole or is larger than LIMIT.
    bool keep_file(HANDLE file);
    // Gives count, or -1 when memory or LIMIT does not allow it.
    int write(const std::uint8_t* bytes, std::size_t count);
    // Gives the new position, or -1 for one before the start or past LIMIT; FILE_BEGIN and the like.
    std::int64_t seek(std::int64_t offset, DWORD method);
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

// Writes content over the file from its start and then sets its length, so that a reader never
// finds it empty or short, and flushes it. The caller holds breaks off meanwhile. On any failure
// the old bytes are put back. Gives true when the file holds the new content.
bool rewrite_in_place(HANDLE file, const ByteBuffer& old, const ByteBuffer& content);

} // namespace qel::windows
