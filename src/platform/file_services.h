// The seam through which the job reaches files: six handle operations, each failing with -1.
#pragma once

#include "common/cell.h"

#include <cstdint>
#include <string_view>

namespace qel {

// Access modes of OPEN_FILE and methods of SEEK_FILE, as the old system numbered them.
constexpr int READ_ONLY = 0;
constexpr int WRITE_ONLY = 1;
constexpr int READ_WRITE = 2;

constexpr int FROM_START = 0;
constexpr int FROM_CURRENT = 1;
constexpr int FROM_END = 2;

// File names are counted strings of 0 to 255 characters; a handle is never negative.
// Every operation answers FAILED (-1) on any refusal, keeps no error code and never retries.
// A read at the end of the file gives 0; a write that cannot place every byte gives the count it
// placed, not FAILED.
class FileServices {
public:
    virtual ~FileServices() = default;

    virtual int OPEN_FILE(std::string_view name, int access_mode) = 0;
    // Opens a file for writing that is empty from now on; what was there before the name is
    // replaced, at the latest when the handle is closed.
    virtual int CREATE_FILE(std::string_view name, int attribute) = 0;
    virtual int READ_FILE(int handle, std::uint8_t* buffer, int count) = 0;
    // Reads as READ_FILE does; a host that holds the bytes already may point block at them instead
    // of copying them into buffer. The block stays valid until the next operation on the handle.
    virtual int read_file_block(int handle, std::uint8_t* buffer, int count, const std::uint8_t*& block)
    {
        block = buffer;
        return READ_FILE(handle, buffer, count);
    }
    virtual int WRITE_FILE(int handle, const std::uint8_t* buffer, int count) = 0;
    // Gives the new position counted from the start of the file, or FAILED.
    virtual std::int32_t SEEK_FILE(int handle, std::int32_t offset, int method) = 0;
    virtual int CLOSE_FILE(int handle) = 0;
};

} // namespace qel
