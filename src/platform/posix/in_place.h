// Rewriting a file where it is, for a file that may be written but not replaced: its old bytes are
// kept first, so that after the rewrite it holds either all of the new bytes or all of the old.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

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
    bool keep_file(int fd);
    // Gives count, or -1 when memory or LIMIT does not allow it.
    int write(const std::uint8_t* bytes, std::size_t count);
    int read(std::uint8_t* bytes, std::size_t count);
    // Gives the new position, or -1 for a position before the start or past LIMIT.
    long seek(long offset, int whence);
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

// Keeps the file's old bytes, writes content over the file from its start and then sets its
// length, so that a reader never finds it empty or short. Breaks and terminations wait until the
// file is whole again; on any failure the old bytes are put back. One rewrite of the file runs at
// a time: another waits, by a lock on the file, until this one is done. Gives 0 when the file
// holds the new content, else -1.
int rewrite_in_place(int fd, const ByteBuffer& content);

} // namespace qel
